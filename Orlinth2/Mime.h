// MIME helpers of the mail code: base64 encoding of a file in 76-character
// lines for attachments, and a reader that takes a stored mail message
// apart, writing each named part (plain, quoted-printable or base64) into a
// file of its own and reporting the sender.
#pragma once

#include <string>
#include <vector>

// Transfer encodings as the reader keeps them while it reads a part.
enum MimeEncoding {
    kMimeNone = 3,             // no Content-Transfer-Encoding seen: content skipped
    kMimeSevenBit = 7,
    kMimeQuotedPrintable = 9,
    kMimeBase64 = 64,
};

// Base64 of the source file into the destination, lines of at most 76
// characters each ended by a line feed (an empty source gives one empty
// line).  0, or -1 (logged) when a file cannot be opened.
int base64EncodeFile(const std::string& source, const std::string& destination);

// Reads the message file and writes each named part into outputFolder
// (the current folder when empty).  Returns the names of the files written,
// in order; sender receives the text after "From:" (its leading blank kept).
std::vector<std::string> deMimeFile(const std::string& path, std::string& sender,
                                    const std::string& outputFolder = std::string());

// Sets encoding from a Content-Transfer-Encoding line (any letter case);
// unknown encodings leave it as it was.
void parseTransferEncoding(const std::string& line, int& encoding);

// The byte two hexadecimal digits give (either case).
int quotedPrintableHexValue(char high, char low);

// A part's file name reduced to one safe component: the last path
// component (after "/" or "\"), control characters removed, at most 127
// characters; "" when nothing usable is left ("", ".", "..").
std::string safeMimeFileName(const std::string& name);
