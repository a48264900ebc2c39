/*
 * Streams a multipart upload into a ReceivedUpload through two callbacks given to the library's
 * content reader: one per part header, one per chunk of data. The header callback decides where
 * the chunks that follow go. Guarded turns any exception into a stopped read, and the exception is
 * rethrown once the reader returns.
 */
#include "ReceivedUpload.h"

#include <exception>

namespace {

// The library's callbacks must not throw: a failure stops the reading and is
// rethrown once the reader has returned.
template <typename Step>
bool Guarded(std::exception_ptr& failure, Step step)
{
    try {
        step();
        return true;
    } catch (...) {
        failure = std::current_exception();
        return false;
    }
}

} // namespace

bool ReceiveUpload(const httplib::ContentReader& reader, const std::string& incomingFolder, ReceivedUpload& upload)
{
    enum class Field { Message, Image, Dropped };
    Field field = Field::Dropped;
    std::exception_ptr failure;
    const bool read = reader(
        [&](const httplib::MultipartFormData& part) {
            return Guarded(failure, [&] {
                // Reset at every part header, so the chunks of an unknown or repeated field are
                // read and discarded.
                field = Field::Dropped;
                if (part.name == "XML" && !upload.message) {
                    upload.message.emplace();
                    field = Field::Message;
                } else if (part.name == "image" && !upload.image) {
                    upload.image.emplace(incomingFolder);
                    field = Field::Image;
                }
            });
        },
        [&](const char* data, std::size_t length) {
            return Guarded(failure, [&] {
                if (field == Field::Message)
                    upload.message->append(data, length);
                else if (field == Field::Image)
                    upload.image->Append({data, length});
            });
        });
    if (failure)
        std::rethrow_exception(failure);
    return read;
}
