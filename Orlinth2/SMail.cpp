/*
 * Delivers a mail, either over SMTP or as a file in a spool folder, one recipient at a time. The
 * body and attachments are added first with loadBody and addAttachment. send resolves the server,
 * connects, reads the greeting and sends HELO, then calls sendOne for each address that
 * nextAddress takes from the ";"/","-separated to_ list; sendOne runs MAIL FROM, RCPT TO and DATA
 * and streams the parts MessageParts builds through DataLines. spool calls spoolOne, which writes
 * the same parts into a work file and copies it into the outbound folder. Both set to_ to the
 * single recipient while it is handled and put the whole list back afterwards.
 */
#include "SMail.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <netdb.h>
#include <netinet/in.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include "LogFile.h"
#include "Mime.h"
#include "Utilities.h"
#include "ZvDataFolder.h"
#include "ZvSocket.h"

namespace {

// A CR or LF in an address would end the SMTP command or the spool header line early, so addresses
// containing one are refused.
bool HasLineBreak(const std::string& text)
{
    return text.find('\r') != std::string::npos || text.find('\n') != std::string::npos;
}

std::string NoLineBreaks(std::string text)
{
    // Each line break becomes a blank rather than being removed, so "a\r\nb" gives "a  b"; used
    // for the Subject line and for log text.
    for (char& c : text)
        if (c == '\r' || c == '\n')
            c = ' ';
    return text;
}

// The C library's ctime text of now, with its line feed.
std::string CtimeNow()
{
    std::time_t now = std::time(nullptr);
    char buf[64] = {};
    // ctime text ends with a line feed, which is why date() adds none of its own.
    ctime_r(&now, buf);
    return buf;
}

// Turns mail text into lines for the DATA phase: every line end (LF, CR or
// CRLF) becomes CRLF, and a "." that begins a line is doubled so that no
// line of the mail can end the transmission early.
class DataLines
{
public:
    std::string convert(const std::string& text)
    {
        std::string out;
        out.reserve(text.size() + text.size() / 32 + 4);
        for (std::size_t i = 0; i < text.size(); ++i) {
            char c = text[i];
            if (c == '\r' || c == '\n') {
                // A CR followed by LF is consumed as one line end, so "a\r\nb" gives one CRLF; a
                // lone CR or a lone LF each give one CRLF.
                if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                    ++i;
                out += "\r\n";
                // The flag persists across convert calls, and sendOne passes every piece through
                // one object: after a piece that ends in a line break, a next piece starting ".x"
                // is sent as "..x".
                atLineStart_ = true;
                continue;
            }
            if (atLineStart_ && c == '.')
                out += '.';
            out += c;
            atLineStart_ = false;
        }
        return out;
    }

private:
    // True at first, so a "." at the very start of the DATA text is doubled too.
    bool atLineStart_ = true;
};

std::string BaseName(const std::string& path)
{
    // Only "/" separates components; a path containing only "\" separators is kept whole.
    std::size_t cut = path.find_last_of('/');
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// A private work file for one attachment's base64 text, so that two mails
// sent at once from the same folder do not write into each other.
std::string NewWorkFile()
{
    const char* tmp = std::getenv("TMPDIR");
    // mkstemp replaces the six X's and creates the file itself; an empty return makes attachment
    // treat the encoding as failed (-1).
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/zvmail-XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    int fd = mkstemp(buf.data());
    if (fd < 0)
        return std::string();
    // Only the name is needed: base64EncodeFile and attachment open the file again by name.
    close(fd);
    return buf.data();
}

struct AttachmentText {
    std::string header;   // boundary line and part headers, up to the empty line
    std::string lines;    // the base64 lines
};

// The parts of one message, written alike whether the message goes over
// SMTP or into a spool file; the caller frames them and decides what a
// failure means.  Content-IDs count up from the first one given, through
// the body's part and then the attachments in order.
class MessageParts
{
public:
    MessageParts(bool withAttachments, int firstContentId)
        : multipart_(withAttachments),
          boundary_("-----part0_" + std::to_string(static_cast<long long>(std::time(nullptr))) + "_boundary"),
          boundaryLine_("--" + boundary_),
          contentId_(firstContentId)
    {
    }

    bool multipart() const { return multipart_; }
    static std::string mimeVersion() { return "Mime-Version: 1.0\n"; }
    static std::string date() { return "Date: " + CtimeNow(); }
    static std::string subject(const std::string& text) { return "Subject: " + NoLineBreaks(text) + "\n"; }
    std::string contentType() const { return "Content-type: multipart/mixed; boundary=\"" + boundary_ + "\"\n"; }
    static std::string mimeInfo() { return "\nThis is a multi-part message in MIME format.\n"; }
    // A plain message has no multipart lines: an empty line ends its headers.
    static std::string headerEnd() { return "\n"; }
    std::string bodyBoundary() const { return "\n" + boundaryLine_ + "\n"; }
    std::string bodyHeader()
    {
        // Post-increment: sendOne starts at 0, so a body and two attachments get IDs 0, 1 and 2;
        // spoolOne starts at 1, giving 1, 2 and 3.
        return "Content-ID: <" + std::to_string(contentId_++) + ">\nContent-type: text/plain; charset=US-ASCII\n\n";
    }
    std::string closingBoundary() const { return boundaryLine_ + "--\n"; }

    // One attachment's part.  1: done; 0: its encoded text could not be read
    // (logged, the attachment is skipped); -1: encoding failed (logged).
    int attachment(const std::string& path, const std::string& infoA, const std::string& infoB, AttachmentText* out);

private:
    bool multipart_;
    std::string boundary_;
    std::string boundaryLine_;
    int contentId_;
};

int MessageParts::attachment(const std::string& path, const std::string& infoA, const std::string& infoB,
                             AttachmentText* out)
{
    std::string work = NewWorkFile();
    // An empty work name skips the encoder and fails as -1.
    int rc = work.empty() ? -1 : base64EncodeFile(path, work);
    if (rc != 0) {
        logError(ZV_HERE, "Fault during base64 conversion %d", rc);
        if (!work.empty())
            std::remove(work.c_str());
        return -1;
    }
    std::string name = BaseName(path);
    // A quote or line break in the file name would end the quoted name parameter or the header
    // line, so each becomes "_".
    for (char& c : name)
        if (c == '"' || c == '\r' || c == '\n')
            c = '_';
    std::FILE* f = std::fopen(work.c_str(), "r");
    if (!f) {
        logError(ZV_HERE, "Unable to open file %s\n%s\n%s\nErrno: %d", work.c_str(), infoB.c_str(),
                 infoA.c_str(), errno);
        std::remove(work.c_str());
        // Returned before a Content-ID is taken, as is the -1 above, so the parts that are sent
        // keep consecutive IDs.
        return 0;
    }
    // Two line feeds put the boundary on a line of its own even when the preceding text does not
    // end with one.
    out->header = "\n\n" + boundaryLine_ + "\n";
    // Any path ending in these three letters in any case matches, e.g. "pack.ZIP"; only these
    // parts also carry a Content-Disposition.
    bool zip = path.size() >= 3 && strcasecmp(path.c_str() + path.size() - 3, "zip") == 0;
    const std::string id = std::to_string(contentId_++);
    if (zip) {
        out->header += "Content-ID: <" + id + ">\nContent-type: application/x-zip-compressed;\n\tname=\"" + name +
                       "\"\nContent-transfer-encoding: base64\n";
        out->header += "Content-Disposition: inline;\n\tfilename=\"" + name + "\"\n";
    } else {
        out->header += "Content-ID: <" + id + ">\nContent-type: application/applesingle;\n\tname=\"" + name +
                       "\"\nContent-transfer-encoding: base64\n";
    }
    out->header += "\n";
    char line[4096];
    bool started = false;
    while (std::fgets(line, sizeof line, f)) {
        // Leading empty lines and lines starting "_=_" are dropped until the first other line;
        // after that every line is kept, so an empty source's single empty line leaves lines
        // empty.
        if (!started && (std::strcmp(line, "\n") == 0 || std::strncmp(line, "_=_", 3) == 0))
            continue;
        started = true;
        out->lines += line;
    }
    std::fclose(f);
    std::remove(work.c_str());
    return 1;
}

} // namespace

SMail::SMail()
{
    std::srand(static_cast<unsigned>(std::time(nullptr)));
}

SMail::~SMail() = default;

int SMail::loadBody(const char* path)
{
    std::FILE* f = std::fopen(path, "r");
    if (!f) {
        logError(ZV_HERE, "Unable to open file %s", path);
        return -1;
    }
    char buf[4096];
    while (std::fgets(buf, sizeof buf, f))
        body_ += buf;
    std::fclose(f);
    return 0;
}

int SMail::addAttachment(const char* path)
{
    // A null path is stored as an empty name, which fails in the encoder: sendOne then fails each
    // recipient, and spoolOne leaves the attachment out.
    attachments_.push_back(path ? path : "");
    return 0;
}

std::string SMail::nextAddress(std::string& list)
{
    // Leading separators are skipped and the list keeps the separator that ended the address, e.g.
    // ";a@x,,b@y" gives "a@x" and leaves ",,b@y", then "b@y" and "", then ""; blanks are not
    // trimmed, so "a@x; b@y" yields " b@y".
    std::size_t start = list.find_first_not_of(";,");
    if (start == std::string::npos) {
        list.clear();
        return std::string();
    }
    std::size_t end = list.find_first_of(";,", start);
    std::string address = list.substr(start, end == std::string::npos ? std::string::npos : end - start);
    list = end == std::string::npos ? std::string() : list.substr(end);
    return address;
}

int SMail::receiveReply(int fd, std::string& reply, int seconds)
{
    using namespace std::chrono;
    reply.clear();
    // One deadline covers every recv of the reply, so a server sending a byte at a time cannot
    // stretch the wait past seconds.
    const auto deadline = steady_clock::now() + std::chrono::seconds(seconds);
    char buf[4096];
    for (;;) {
        long long left = duration_cast<milliseconds>(deadline - steady_clock::now()).count();
        if (left <= 0)
            return -2;
        // Results: -2 when the time runs out, -1 when the wait fails, 0 when the peer closes, or a
        // negative recv result.
        int ready = zv::WaitReadable(fd, static_cast<int>(left));
        if (ready == 0)
            return -2;
        if (ready < 0)
            return -1;
        ssize_t n = recv(fd, buf, sizeof buf - 1, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return static_cast<int>(n);
        reply.append(buf, static_cast<std::size_t>(n));
        // A reply is whole when its last line is complete and is not a
        // continuation line ("250-..." continues, "250 ..." ends).
        if (!reply.empty() && reply.back() == '\n') {
            std::size_t end = reply.size() - 1;
            if (end > 0 && reply[end - 1] == '\r')
                --end;
            // Finds the last line: in "250-A\r\n250 B\r\n" it is "250 B", whose fourth character
            // is a blank, so the reply is whole; "250-A\r\n" alone keeps reading, and a last line
            // shorter than four characters also counts as whole.
            std::size_t start = reply.rfind('\n', end > 0 ? end - 1 : 0);
            start = (start == std::string::npos || start >= end) ? 0 : start + 1;
            if (end - start < 4 || reply[start + 3] != '-')
                return static_cast<int>(reply.size());
        }
        // Beyond 65536 bytes, what has been read is returned even if the reply is not complete.
        if (reply.size() > 65536)
            return static_cast<int>(reply.size());
    }
}

int SMail::checkCall(int result, const char* label)
{
    // A time-out (-2) is a failure too: the reply never came.
    if (result <= 0) {
        logError(ZV_HERE, "Error during call to %s: %d - %d", label, result, errno);
        return -1;
    }
    return 0;
}

int SMail::checkReply(const char* expected, const std::string& reply)
{
    // Only the leading characters are compared, so "250 OK" passes for "250", while an empty or
    // shorter reply fails.
    if (reply.compare(0, std::strlen(expected), expected) != 0) {
        logError(ZV_HERE, "Check Reply failure\n%s", reply.c_str());
        return -1;
    }
    return 0;
}

int SMail::sendRaw(int fd, const std::string& bytes, const char* label)
{
    // replyTimeout_ is in seconds, the send limit in milliseconds; the error number is put in
    // errno for checkCall's log.
    int err = zv::SendAll(fd, bytes.data(), bytes.size(), replyTimeout_ * 1000);
    if (err != 0) {
        errno = err;
        return checkCall(-1, label);
    }
    return 0;
}

int SMail::sendOne(int fd, std::string& transcript)
{
    std::string t;
    std::string reply;
    const std::string recipient = to_;

    // Adds the command and its reply to t and gives -1 when the send or the receive fails or the
    // reply does not start with expected; reply is shared, so after a failure it holds the last
    // answer.
    auto command = [&](const std::string& cmd, const char* sendLabel, const char* sendError, const char* recvLabel,
                       const char* recvError, const char* expected) -> int {
        t += cmd;
        if (sendRaw(fd, cmd, sendLabel) != 0) {
            logError(ZV_HERE, sendError, t.c_str());
            return -1;
        }
        int rc = receiveReply(fd, reply, replyTimeout_);
        t += reply;
        if (checkCall(rc, recvLabel) != 0) {
            if (recvError)
                logError(ZV_HERE, recvError, t.c_str());
            return -1;
        }
        return checkReply(expected, reply);
    };

    // Checked before anything is sent, so no transaction is open and send's RSET path follows.
    if (HasLineBreak(from_) || HasLineBreak(recipient)) {
        logError(ZV_HERE, "Mail address with a line break refused: %s",
                 NoLineBreaks(HasLineBreak(from_) ? from_ : recipient).c_str());
        transcript += t;
        return -1;
    }

    // Attachments are encoded before the transaction starts: one that cannot
    // be encoded fails this recipient before anything is sent, instead of
    // delivering the mail without it.  The body's part takes Content-ID 0.
    MessageParts message(!attachments_.empty(), 0);
    std::string bodyHeader;
    // The body's header is taken before the attachments are encoded so that the body gets the
    // first Content-ID.
    if (!body_.empty() && message.multipart())
        bodyHeader = message.bodyHeader();
    std::vector<AttachmentText> parts;
    for (const std::string& path : attachments_) {
        AttachmentText part;
        const int rc = message.attachment(path, infoA_, infoB_, &part);
        if (rc < 0) {
            transcript += t;
            return -1;
        }
        if (rc > 0)   // 0: its encoded text could not be read back; skipped
            parts.push_back(std::move(part));
    }

    if (command("MAIL FROM:<" + from_ + ">\r\n", "send() MAIL FROM", "Unable to send MAIL FROM:\n%s",
                "recv() MAIL FROM", "Unable to rcv MAIL FROM:\n%s", "250") != 0) {
        // A reply that arrived but did not start with 250 is logged a second time with the whole
        // exchange.
        if (!reply.empty() && reply.compare(0, 3, "250") != 0)
            logError(ZV_HERE, "Checkreply failure\n%s", t.c_str());
        transcript += t;
        return -1;
    }
    if (command("RCPT TO:<" + recipient + ">\r\n", "send() RCPT TO", "Unable to send rcpt to:\n%s", "recv() RCPT TO",
                "Unable to rcv rcpt to:\n%s", "250") != 0) {
        transcript += t;
        return -1;
    }
    // Logged only after the server accepted the recipient.
    logWarning(ZV_HERE, "Rcpt To: %s", recipient.c_str());
    if (command("DATA\r\n", "send() DATA", "Unable to send DATA:\n%s", "recv() DATA", nullptr, "354") != 0) {
        transcript += t;
        return -1;
    }

    // From here on a failure leaves the server in the middle of a message;
    // the connection is of no further use for this mail.
    dataStarted_ = true;
    DataLines data;
    auto put = [&](const std::string& text, const char* label, const char* error) -> int {
        if (sendRaw(fd, data.convert(text), label) != 0) {
            if (error)
                logError(ZV_HERE, "%s", error);
            return -1;
        }
        return 0;
    };

    const bool withAttachments = message.multipart();

    // Mime-Version is sent only for a multipart message; a plain one has no MIME headers.
    if (withAttachments && put(MessageParts::mimeVersion(), "send() to-line", nullptr) != 0)
        return -1;
    if (put("To: " + recipient + "\n", "send() to-line", nullptr) != 0)
        return -1;
    if (put(MessageParts::date(), "send() to-line", nullptr) != 0)
        return -1;
    logWarning(ZV_HERE, "Subject: %s", NoLineBreaks(subject_).c_str());
    if (put(MessageParts::subject(subject_), "send() to-line", nullptr) != 0)
        return -1;
    if (withAttachments) {
        if (put(message.contentType(), "send init-boundary", "Unable to send init-boundary") != 0)
            return -1;
        if (put(MessageParts::mimeInfo(), "Send mime info", "Unable to send mime info") != 0)
            return -1;
    } else if (put(MessageParts::headerEnd(), "send() to-line", nullptr) != 0) {
        return -1;
    }

    if (!body_.empty()) {
        if (withAttachments) {
            if (put(message.bodyBoundary(), "send() to-line", "Unable to write boundary") != 0)
                return -1;
            if (put(bodyHeader, "send() content-id", "Unable to write contentid") != 0)
                return -1;
        }
        // The body goes through DataLines like every other piece, so its line ends become CRLF and
        // its leading dots are doubled.
        if (put(body_, "send() message-line", nullptr) != 0)
            return -1;
    }

    for (const AttachmentText& part : parts) {
        if (put(part.header, "send() attachment header", "Unable to send attachment header") != 0)
            return -1;
        if (put(part.lines, "Unable to send attachment data", "Unable to send attachment data") != 0)
            return -1;
    }
    if (withAttachments &&
        put(message.closingBoundary(), "send() term-boundary", "Unable to send termination boundary") != 0)
        return -1;

    // Sent raw, not through DataLines, so its dot is not doubled; the leading CRLF ends the last
    // line even when the text did not end with one.
    t += "\r\n.\r\n";
    if (sendRaw(fd, "\r\n.\r\n", "send() end-message") != 0) {
        transcript += t;
        return -1;
    }
    int rc = receiveReply(fd, reply, replyTimeout_);
    t += reply;
    transcript += t;
    // Cleared once the terminator is sent and a reply read, whatever it says, so a refused message
    // lets send reset with RSET and go on.
    dataStarted_ = false;
    if (checkCall(rc, "recv() end-message") != 0 || checkReply("250", reply) != 0)
        return -1;
    return 0;
}

int SMail::send(const char* server)
{
    const std::string serverName = server ? server : "";
    std::string dotted;
    if (!zv::ResolveIPv4(serverName, &dotted)) {
        logError(ZV_HERE, "Cannot find mail server %s", serverName.c_str());
        return -1;
    }
    // A port_ of zero or less asks the system's services database for "mail" over TCP, with 25
    // when that fails; s_port is in network byte order.
    int port = port_;
    if (port <= 0) {
        servent result{};
        servent* found = nullptr;
        char buf[1024];
        if (getservbyname_r("mail", "tcp", &result, buf, sizeof buf, &found) == 0 && found)
            port = ntohs(static_cast<uint16_t>(found->s_port));
        else
            port = 25;
    }
    // The connection attempt is limited to 30000 ms.
    int fd = zv::ConnectTcp(dotted, port, 30000);
    if (fd < 0) {
        logError(ZV_HERE, "Unable to connect to server socket: %s", serverName.c_str());
        return -1;
    }

    std::string transcript;
    std::string reply;
    // Only the arrival of a greeting is checked; its code is not.
    int rc = receiveReply(fd, reply, replyTimeout_);
    transcript += reply;
    if (checkCall(rc, "recv() Reply") != 0) {
        logError(ZV_HERE, "Unable to talk to SMTP server %s", serverName.c_str());
        close(fd);
        return -1;
    }
    char host[256] = {};
    // The buffer is zeroed and one byte is kept back, so the name stays terminated even when it is
    // cut.
    if (gethostname(host, sizeof host - 1) != 0 || !host[0])
        std::strcpy(host, "localhost");
    std::string helo = std::string("HELO ") + host + "\r\n";
    transcript += helo;
    // The comma expression receives only after a successful send and adds the reply to the
    // transcript before checking; the HELO reply's code is not checked.
    if (sendRaw(fd, helo, "send() HELO") != 0 ||
        (rc = receiveReply(fd, reply, replyTimeout_), transcript += reply, checkCall(rc, "recv() HELO") != 0)) {
        logError(ZV_HERE, "Unable to talk to SMTP server %s\n%s", serverName.c_str(), transcript.c_str());
        close(fd);
        return -1;
    }

    const std::string whole = to_;
    std::string rest = whole;
    std::string recipient = nextAddress(rest);
    // An empty list counts as a failure, but the session is still ended with QUIT.
    bool anyFailed = recipient.empty();
    if (recipient.empty())
        logError(ZV_HERE, "Mail has no recipient: %s", NoLineBreaks(whole).c_str());
    else
        logInfo(ZV_HERE, "Sending to: %s", recipient.c_str());
    bool connectionUsable = true;
    while (!recipient.empty() && connectionUsable) {
        to_ = recipient;
        dataStarted_ = false;
        if (sendOne(fd, transcript) != 0) {
            anyFailed = true;
            // After DATA began, the server is in the middle of a message, so no further recipient
            // is tried on this connection.
            if (dataStarted_) {
                connectionUsable = false;
            } else {
                // Ends the refused transaction so the next recipient's
                // MAIL FROM starts a new one.
                std::string reset = "RSET\r\n";
                transcript += reset;
                if (sendRaw(fd, reset, "send() RSET") != 0 ||
                    (rc = receiveReply(fd, reply, replyTimeout_), transcript += reply, checkCall(rc, "recv() RSET") != 0))
                    connectionUsable = false;
            }
        }
        recipient = nextAddress(rest);
    }
    // Recipients left untried because the connection broke make the result -1.
    if (!recipient.empty())
        anyFailed = true;   // recipients left over after the connection broke
    to_ = whole;

    std::string quit = "QUIT\r\n";
    transcript += quit;
    // A failed QUIT gives -1 even when every recipient was delivered.
    if (sendRaw(fd, quit, "send() QUIT") != 0 ||
        (rc = receiveReply(fd, reply, replyTimeout_), transcript += reply, checkCall(rc, "recv() QUIT") != 0)) {
        logError(ZV_HERE, "Unable to talk to SMTP server %s\n%s", serverName.c_str(), transcript.c_str());
        close(fd);
        return -1;
    }
    close(fd);
    return anyFailed ? -1 : 0;
}

std::string SMail::spoolFolder() const
{
    // An explicitly set folder comes first, then the MAILSPOOL environment variable, then the data
    // folder's "mail" folder.
    if (!spoolFolder_.empty())
        return spoolFolder_;
    const char* env = std::getenv("MAILSPOOL");
    if (env && *env)
        return env;
    return zv::ComputeDataFolder().folder + "/mail";
}

int SMail::spool()
{
    // Unlike send, every recipient is tried even after a failure, and an empty list returns 0
    // because the loop never runs.
    const std::string whole = to_;
    std::string rest = whole;
    bool anyFailed = false;
    for (std::string recipient = nextAddress(rest); !recipient.empty(); recipient = nextAddress(rest)) {
        to_ = recipient;
        if (spoolOne() != 0)
            anyFailed = true;
    }
    to_ = whole;
    return anyFailed ? -1 : 0;
}

int SMail::spoolOne()
{
    // An empty sender or recipient fails without a log.
    if (from_.empty() || to_.empty())
        return -1;
    if (HasLineBreak(from_) || HasLineBreak(to_)) {
        logError(ZV_HERE, "Mail address with a line break refused: %s",
                 NoLineBreaks(HasLineBreak(from_) ? from_ : to_).c_str());
        return -1;
    }
    const std::string folder = spoolFolder();
    // The file is written in the current folder and copied into the spool only when complete; from
    // here on every path removes it.
    const std::string work = randomFileName(".", "out");
    if (work.empty()) {
        logError(ZV_HERE, "Unable to create file %s", work.c_str());
        return -1;
    }
    std::FILE* f = std::fopen(work.c_str(), "w");
    if (!f) {
        logError(ZV_HERE, "Unable to open file %s for writing", work.c_str());
        return -1;
    }
    bool ok = true;
    // After the first failure, later writes do nothing; field names the value shown in the log.
    auto write = [&](const std::string& text, const std::string& field) {
        if (!ok)
            return;
        if (std::fwrite(text.data(), 1, text.size(), f) != text.size()) {
            logError(ZV_HERE, "Unable to write to mail file %s\n%s", work.c_str(), field.c_str());
            ok = false;
        }
    };
    MessageParts message(!attachments_.empty(), 1);
    const bool withAttachments = message.multipart();

    // The spool file opens with a sender line and a recipient line ahead of the mail headers.
    write(from_ + "\n", from_);
    write(to_ + "\n", to_);
    if (withAttachments)
        write(MessageParts::mimeVersion(), from_);
    write(MessageParts::date(), from_);
    // An empty subject is left out here, while sendOne always sends a Subject line.
    if (!subject_.empty())
        write(MessageParts::subject(subject_), subject_);
    if (withAttachments) {
        write(message.contentType(), subject_);
        write(MessageParts::mimeInfo(), subject_);
    } else {
        write(MessageParts::headerEnd(), subject_);
    }
    if (!body_.empty()) {
        if (withAttachments) {
            write(message.bodyBoundary(), body_);
            write(message.bodyHeader(), body_);
        }
        // Written as it is with one line feed added: no CRLF conversion and no doubled dots,
        // unlike the SMTP path.
        write(body_ + "\n", body_);
    }
    for (const std::string& path : attachments_) {
        AttachmentText part;
        // An attachment that cannot be encoded or read is left out; the
        // spool file still goes out with the rest.
        if (message.attachment(path, infoA_, infoB_, &part) <= 0)
            continue;
        write(part.header, path);
        write(part.lines, path);
    }
    if (withAttachments)
        write(message.closingBoundary(), body_);
    // A failed fclose counts as a write failure, since buffered text is written only then.
    if (std::fclose(f) != 0 && ok) {
        logError(ZV_HERE, "Unable to write mailfile %s\n%s", work.c_str(), to_.c_str());
        ok = false;
    }
    if (!ok) {
        std::remove(work.c_str());
        return -1;
    }
    // The random name is taken inside the spool folder's "outbound" folder.
    const std::string target = randomFileName(folder + "/outbound", "out");
    if (target.empty()) {
        logError(ZV_HERE, "Unable to create mailfile %s", target.c_str());
        std::remove(work.c_str());
        return -1;
    }
    if (copyFile(work, target, 0) != 0) {
        logError(ZV_HERE, "Unable to copy file %s to %s", work.c_str(), target.c_str());
        std::remove(work.c_str());
        return -1;
    }
    std::remove(work.c_str());
    // Set on success and not cleared anywhere in this code, so it stays true after a later
    // failure.
    spooled_ = true;
    return 0;
}
