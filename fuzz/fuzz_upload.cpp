// The service's upload handler: a multipart body read from a request by the
// HTTP library, its form fields "XML" and "image" received (ReceiveUpload) and
// handed to UploadEndpoint as the service does. Input: the body of a multipart
// request whose boundary is "QuorbelFuzzBoundary".
//
// The service's own routing (QuorbelServer) is reached only through a socket,
// so the library's server is driven here through a stream in memory.
#include <chrono>
#include <filesystem>
#include <optional>

#include <httplib.h>

#include "FuzzSupport.h"
#include "ReceivedUpload.h"
#include "UploadEndpoint.h"

namespace {

constexpr const char* UploadPath = "/quorbel-api.php";
constexpr std::size_t MaxInput = 256 * 1024;
// The stored pictures pile up in memory: a fresh store after this many.
constexpr std::int64_t StoreRenewal = 500;

// One request's bytes to read; what is written back is dropped.
class MemoryStream : public httplib::Stream {
public:
    explicit MemoryStream(std::string_view request) : request_(request) {}

    bool is_readable() const override { return true; }
    bool is_writable() const override { return true; }
    ssize_t read(char* ptr, size_t size) override
    {
        const std::size_t count = std::min(size, request_.size());
        std::copy_n(request_.data(), count, ptr);
        request_.remove_prefix(count);
        return static_cast<ssize_t>(count);
    }
    ssize_t write(const char*, size_t size) override { return static_cast<ssize_t>(size); }
    void get_remote_ip_and_port(std::string& ip, int& port) const override
    {
        ip = "127.0.0.1";
        port = 40000;
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override
    {
        ip = "127.0.0.1";
        port = 8080;
    }
    socket_t socket() const override { return INVALID_SOCKET; }

private:
    std::string_view request_;
};

// The stored picture is the one that was sent, and a refusal stores nothing.
void CheckReply(const HttpReply& reply, PictureStore& store, std::int64_t countBefore,
                std::optional<std::string_view> image)
{
    const std::string stored = "<comm-xml><CMD>1001</CMD><RES>1</RES><IMAGEID>";
    const bool isStored = reply.status == 200 && reply.body.rfind(stored, 0) == 0;
    Check(store.Count() == countBefore + (isStored ? 1 : 0), "only a stored picture adds a record");
    if (reply.status != 200)
        Check(reply.body.find("error") != std::string::npos, "a refusal says error");
    if (!isStored)
        return;
    const auto end = reply.body.find("</IMAGEID>");
    Check(end != std::string::npos, "the reply closes its IMAGEID");
    const std::string id = reply.body.substr(stored.size(), end - stored.size());
    const auto bytes = store.PictureBytes(id);
    Check(bytes.has_value() && image.has_value() && *bytes == *image, "the stored picture is the one sent");
}

class UploadHarness : public httplib::Server {
public:
    UploadHarness()
    {
        Renew();
        Post(UploadPath, [this](const httplib::Request& request, httplib::Response& response,
                                const httplib::ContentReader& reader) {
            ReceivedUpload upload;
            if (!request.is_multipart_form_data() || !ReceiveUpload(reader, store_->IncomingFolder(), upload)) {
                response.status = 400;
                return;
            }
            const std::optional<std::string> image =
                upload.image ? std::optional<std::string>(upload.image->Head(MaxInput)) : std::nullopt;
            const std::int64_t before = store_->Count();
            const HttpReply reply = upload_->Handle(upload.message, upload.image ? &*upload.image : nullptr);
            CheckReply(reply, *store_, before, image);
            Check(thumbnails_->AwaitIdle(std::chrono::seconds(10)), "the thumbnails are made");
            response.status = reply.status;
            response.set_content(reply.body, reply.contentType.c_str());
        });
    }

    void Serve(std::string_view body)
    {
        if (store_->Count() >= StoreRenewal)
            Renew();
        const std::string request = std::string("POST ") + UploadPath +
                                    " HTTP/1.0\r\nContent-Type: multipart/form-data; boundary=QuorbelFuzzBoundary"
                                    "\r\nContent-Length: " +
                                    std::to_string(body.size()) + "\r\n\r\n" + std::string(body);
        MemoryStream stream(request);
        bool closed = false;
        process_request(stream, true, closed, [](httplib::Request&) {});
        Check(std::filesystem::is_empty(store_->IncomingFolder()), "nothing is left in the incoming folder");
    }

private:
    void Renew()
    {
        upload_.reset();
        thumbnails_.reset();
        store_.reset();
        const std::string folder = scratch_.Path() + "/store";
        std::filesystem::remove_all(folder);
        store_.emplace(folder);
        thumbnails_.emplace(*store_, [](const std::string&) {});
        upload_.emplace(*store_, *thumbnails_, UploadLimits{MaxInput, 100});
    }

    ScratchFolder scratch_;
    std::optional<PictureStore> store_;
    std::optional<ThumbnailWorker> thumbnails_;
    std::optional<UploadEndpoint> upload_;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static UploadHarness harness;
    if (size <= MaxInput)
        harness.Serve(AsText(data, size));
    return 0;
}
