#pragma once
#include <optional>
#include <string>

#include <httplib.h>

#include "IncomingFile.h"

// One upload's form fields as they arrive: the command message ("XML") kept in
// memory, the picture ("image") written straight into an incoming file, so
// that a picture is never held whole in memory and its disk write begins
// while the rest of it arrives. Other fields are read and dropped; of a field
// sent twice, the first counts.
struct ReceivedUpload {
    std::optional<std::string> message;
    std::optional<IncomingFile> image;
};

// Reads the multipart body through the HTTP library's content reader into
// `upload`, the picture into a new file in `incomingFolder`. False when the
// body could not be read or is not well-formed: the library has set the
// reply's status then. Throws UserError when the picture cannot be written.
bool ReceiveUpload(const httplib::ContentReader& reader, const std::string& incomingFolder, ReceivedUpload& upload);
