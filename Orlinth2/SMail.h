// Plain-text mail with optional file attachments, sent to a list of
// recipients either over SMTP (one connection, one mail transaction per
// recipient, then one QUIT) or written as one spool file per recipient into
// the outbound folder of a mail spool.
//
// On the wire every line ends in CRLF and body lines that begin with "." are
// dot-stuffed, so the body arrives as written.  Addresses holding CR or LF
// are refused; CR and LF in the subject become blanks.  A reply that does
// not come within the reply time-out counts as a failure, multi-line
// replies are read whole, and send() fails when any recipient failed.
#pragma once

#include <string>
#include <vector>

class SMail
{
public:
    SMail();
    virtual ~SMail();

    void setFrom(const char* from) { from_ = from ? from : ""; }
    void setTo(const char* to) { to_ = to ? to : ""; }
    void setRecipients(const char* to) { setTo(to); }
    std::string getTo() const { return to_; }
    void setSubject(const char* subject) { subject_ = subject ? subject : ""; }
    void setBody(const char* body) { body_ = body ? body : ""; }
    void appendBody(const char* text) { body_ += text ? text : ""; }
    void appendBody(const std::string& text) { body_ += text; }
    // Appends every line of a text file to the body; 0, or -1 (logged).
    int loadBody(const char* path);
    int addAttachment(const char* path);
    void setSpoolFolder(const std::string& folder) { spoolFolder_ = folder; }
    void setInfoA(const std::string& info) { infoA_ = info; }
    void setInfoB(const std::string& info) { infoB_ = info; }
    bool isNotSpooled() const { return !spooled_; }

    // SMTP to the server (name or dotted address).  0 when every recipient
    // was accepted, -1 otherwise.
    int send(const char* server);
    // 0 when every recipient's spool file was written, else -1.
    int spool();

    // The first address of a list separated by ";" or ","; list keeps the
    // rest from that separator on.  Blanks are kept.
    static std::string nextAddress(std::string& list);

    // Connection settings: the port (0: the "mail" service, else 25) and
    // the longest wait for one reply (300 s).
    void setServerPort(int port) { port_ = port; }
    void setReplyTimeoutSeconds(int seconds) { replyTimeout_ = seconds; }

    const std::string& body() const { return body_; }
    const std::vector<std::string>& attachments() const { return attachments_; }

private:
    int sendOne(int fd, std::string& transcript);
    int spoolOne();
    int receiveReply(int fd, std::string& reply, int seconds);
    int checkCall(int result, const char* label);
    int checkReply(const char* expected, const std::string& reply);
    // Sends raw bytes; 0 or -1 (logged under label).
    int sendRaw(int fd, const std::string& bytes, const char* label);
    std::string spoolFolder() const;

    std::string from_;
    std::string to_;
    std::string subject_;
    std::string body_;
    std::vector<std::string> attachments_;
    bool spooled_ = false;
    std::string spoolFolder_;
    std::string infoA_;
    std::string infoB_;
    int port_ = 0;
    int replyTimeout_ = 300;
    bool dataStarted_ = false;   // the current transaction got past DATA
};
