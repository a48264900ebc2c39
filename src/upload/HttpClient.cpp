/*
 * Wraps one libcurl easy handle that posts a multipart body over HTTP/1.0 on a fresh connection
 * each time. Post sets the per-request options, runs curl_easy_perform on the calling thread and
 * turns failures into UserError. Each static callback gets a Transfer holding the body, the reply
 * and the stop token. A stop from another thread goes through Connections, which shuts down the
 * open sockets so a blocked transfer returns at once; CheckAbort covers the time between socket
 * operations. Every Post sets options on the same handle, so one object runs one Post at a time.
 */
#include "upload/HttpClient.h"

#include <algorithm>
#include <mutex>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "platform/UserError.h"
#include "upload/MultipartBody.h"

namespace {

constexpr const char* UserAgent = "Mozilla/3.0 (compatible; Quorbel)";

void InitCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // When initialisation throws, call_once does not mark the flag, so the next construction
        // tries again.
        if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
            throw std::runtime_error("Cannot initialise the HTTP library");
    });
}

// curl_slist owned for the length of one request.
class HeaderList {
public:
    ~HeaderList() { curl_slist_free_all(list_); }
    void Add(const std::string& line)
    {
        // On failure the old list is left intact, so list_ is kept and the destructor still frees
        // it.
        curl_slist* longer = curl_slist_append(list_, line.c_str());
        if (!longer)
            throw std::bad_alloc();
        list_ = longer;
    }
    curl_slist* Get() const { return list_; }

private:
    curl_slist* list_ = nullptr;
};

bool IsSuccess(long status) { return status >= 200 && status <= 299; }

} // namespace

// The sockets that the current transfer has open, so that a stop requested from
// another thread can shut them down and wake the transfer at once. Closing goes
// through here as well, so a socket is never shut down after its number has
// been handed out again.
class HttpClient::Connections {
public:
    void BeginTransfer()
    {
        std::lock_guard guard(lock_);
        // Clears an abort left over from an earlier stopped transfer, which would otherwise refuse
        // every socket.
        aborted_ = false;
    }

    curl_socket_t Open(int family, int type, int protocol)
    {
        std::lock_guard guard(lock_);
        // After a stop, new sockets are refused, so a later connection attempt fails instead of
        // blocking.
        if (aborted_)
            return CURL_SOCKET_BAD;
        // SOCK_CLOEXEC keeps the socket out of any program started later.
        const int socket = ::socket(family, type | SOCK_CLOEXEC, protocol);
        if (socket >= 0)
            open_.push_back(socket);
        return socket >= 0 ? socket : CURL_SOCKET_BAD;
    }

    void Close(curl_socket_t socket)
    {
        std::lock_guard guard(lock_);
        // The number leaves the list under the lock before close, so Abort cannot shut down a
        // number that has been handed out again.
        open_.erase(std::remove(open_.begin(), open_.end(), socket), open_.end());
        ::close(socket);
    }

    void Abort()
    {
        std::lock_guard guard(lock_);
        aborted_ = true;
        for (const int socket : open_)
            ::shutdown(socket, SHUT_RDWR);
    }

private:
    std::mutex lock_;
    std::vector<int> open_;
    bool aborted_ = false;
};

struct HttpClient::Transfer {
    CURL* curl;
    MultipartBody& body;
    std::string& reply;
    std::stop_token abort;
    std::size_t received = 0;
    bool tooLarge = false;
    std::string readFailure = {};
};

HttpClient::HttpClient() : connections_(std::make_unique<Connections>())
{
    InitCurlOnce();
    curl_ = curl_easy_init();
    if (!curl_)
        throw std::runtime_error("Cannot initialise the HTTP client");
    SetFixedOptions();
}

HttpClient::~HttpClient() { curl_easy_cleanup(curl_); }

void HttpClient::SetConnectTimeout(std::chrono::milliseconds timeout) { connectTimeout_ = timeout; }

void HttpClient::SetStallLimit(std::chrono::seconds limit)
{
    // Post passes the limit as CURLOPT_LOW_SPEED_TIME. Together with a low-speed limit of 1, a
    // transfer below one byte per second for that many seconds fails.
    if (limit < std::chrono::seconds(1))
        throw std::invalid_argument("the stall limit is at least one second");
    stallLimit_ = limit;
}

void HttpClient::SetFixedOptions()
{
    // No signals from libcurl, because it runs on a worker thread.
    curl_easy_setopt(curl_, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl_, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl_, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_0));
    // The cookie engine without a file: cookies live in this handle only.
    curl_easy_setopt(curl_, CURLOPT_COOKIEFILE, "");
    // An empty proxy turns the proxy environment variables off as well.
    curl_easy_setopt(curl_, CURLOPT_PROXY, "");
    curl_easy_setopt(curl_, CURLOPT_FOLLOWLOCATION, 0L);
    // Each Post opens and closes its own connection, so Connections only ever tracks the current
    // transfer's sockets.
    curl_easy_setopt(curl_, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(curl_, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(curl_, CURLOPT_USERAGENT, UserAgent);
    // The reply's bytes are the reply: no content decoding, as none is offered.
    curl_easy_setopt(curl_, CURLOPT_HTTP_CONTENT_DECODING, 0L);
    curl_easy_setopt(curl_, CURLOPT_LOW_SPEED_LIMIT, 1L);
    // Larger reads and sends than the default 64 KiB: a picture goes out faster.
    curl_easy_setopt(curl_, CURLOPT_UPLOAD_BUFFERSIZE, 512L * 1024);
    curl_easy_setopt(curl_, CURLOPT_POST, 1L);
    curl_easy_setopt(curl_, CURLOPT_READFUNCTION, &HttpClient::ReadBody);
    curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, &HttpClient::WriteReply);
    // Progress has to be on for the transfer-info callback to be called.
    curl_easy_setopt(curl_, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl_, CURLOPT_XFERINFOFUNCTION, &HttpClient::CheckAbort);
    curl_easy_setopt(curl_, CURLOPT_OPENSOCKETFUNCTION, &HttpClient::OpenConnection);
    // connections_ is held by unique_ptr, so the address stored in the handle stays valid while
    // the client exists.
    curl_easy_setopt(curl_, CURLOPT_OPENSOCKETDATA, connections_.get());
    curl_easy_setopt(curl_, CURLOPT_CLOSESOCKETFUNCTION, &HttpClient::CloseConnection);
    curl_easy_setopt(curl_, CURLOPT_CLOSESOCKETDATA, connections_.get());
}

void HttpClient::Post(const std::string& url, MultipartBody& body, std::string& replyBody, std::stop_token abort)
{
    // Cleared first, so a failed Post always leaves the reply empty.
    replyBody.clear();
    Transfer transfer{curl_, body, replyBody, abort};

    HeaderList headers;
    headers.Add("Connection: keep-alive");
    headers.Add("Content-Type: " + body.ContentType());
    headers.Add("Accept: text/html, */*");
    headers.Add("Accept-Encoding: identity");
    // An empty "Expect:" stops libcurl from sending "Expect: 100-continue" and waiting before the
    // body.
    headers.Add("Expect:");

    // The buffer lives only for this call. ERRORBUFFER and HTTPHEADER are reset afterwards, so the
    // handle keeps no pointer to it or to the freed headers.
    char detail[CURL_ERROR_SIZE] = "";
    curl_easy_setopt(curl_, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl_, CURLOPT_HTTPHEADER, headers.Get());
    curl_easy_setopt(curl_, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connectTimeout_.count()));
    curl_easy_setopt(curl_, CURLOPT_LOW_SPEED_TIME, static_cast<long>(stallLimit_.count()));
    // The declared size has to match the bytes that ReadBody delivers.
    curl_easy_setopt(curl_, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.Size()));
    curl_easy_setopt(curl_, CURLOPT_READDATA, &transfer);
    curl_easy_setopt(curl_, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(curl_, CURLOPT_XFERINFODATA, &transfer);
    curl_easy_setopt(curl_, CURLOPT_ERRORBUFFER, detail);

    connections_->BeginTransfer();
    CURLcode code;
    {
        // Registered only around perform. If the stop was already requested, the callback runs at
        // once, before any socket opens.
        std::stop_callback stopTransfer(abort, [this] { connections_->Abort(); });
        code = curl_easy_perform(curl_);
    }
    curl_easy_setopt(curl_, CURLOPT_HTTPHEADER, nullptr);
    curl_easy_setopt(curl_, CURLOPT_ERRORBUFFER, nullptr);

    // A stop that arrives after a completed transfer still counts as a failure.
    if (code != CURLE_OK || abort.stop_requested())
        ThrowFailure(code, transfer, detail);
    long status = 0;
    curl_easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &status);
    if (!IsSuccess(status)) {
        replyBody.clear();
        throw UserError("The service answered with the HTTP status " + std::to_string(status));
    }
}

void HttpClient::ThrowFailure(CURLcode code, const Transfer& transfer, const char* detail) const
{
    transfer.reply.clear();
    // The stop is checked first, because shutting down the sockets also makes libcurl report an
    // error.
    if (transfer.abort.stop_requested())
        throw UserError("The upload was stopped");
    if (transfer.tooLarge)
        throw UserError("The service's reply is larger than " + std::to_string(ReplyLimit) + " bytes");
    if (!transfer.readFailure.empty())
        throw UserError(transfer.readFailure);
    throw UserError(std::string("The upload failed: ") + (detail[0] ? detail : curl_easy_strerror(code)));
}

size_t HttpClient::ReadBody(char* buffer, size_t size, size_t count, void* transfer)
{
    auto& current = *static_cast<Transfer*>(transfer);
    try {
        // Exceptions must not cross into libcurl's C code. The reason is kept, and the abort code
        // makes the transfer fail.
        return current.body.Read(buffer, size * count);
    } catch (const std::exception& failure) {
        current.readFailure = failure.what();
        return CURL_READFUNC_ABORT;
    }
}

// The body of any reply counts against the limit; only a 2xx reply's is kept.
size_t HttpClient::WriteReply(char* data, size_t size, size_t count, void* transfer)
{
    auto& current = *static_cast<Transfer*>(transfer);
    const size_t length = size * count;
    // Written as a subtraction so it cannot overflow, since received never exceeds ReplyLimit. For
    // example, with a limit of 1000 and 900 received, a 150-byte chunk exceeds 100 and is refused;
    // returning 0 makes libcurl fail the transfer.
    if (length > ReplyLimit - current.received) {
        current.tooLarge = true;
        return 0;
    }
    current.received += length;
    long status = 0;
    // The status is read for every chunk, since body data comes only after the status line has
    // been parsed.
    curl_easy_getinfo(current.curl, CURLINFO_RESPONSE_CODE, &status);
    if (IsSuccess(status))
        current.reply.append(data, length);
    return length;
}

int HttpClient::CheckAbort(void* transfer, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    // A nonzero return makes libcurl abort the transfer.
    return static_cast<Transfer*>(transfer)->abort.stop_requested() ? 1 : 0;
}

curl_socket_t HttpClient::OpenConnection(void* connections, curlsocktype, curl_sockaddr* address)
{
    return static_cast<Connections*>(connections)->Open(address->family, address->socktype, address->protocol);
}

int HttpClient::CloseConnection(void* connections, curl_socket_t socket)
{
    static_cast<Connections*>(connections)->Close(socket);
    // Returning 0 tells libcurl the socket was closed.
    return 0;
}
