// Reading a printed PDF file back with poppler's tools: its page count and
// page size (pdfinfo), the text and the placed words of one page
// (pdftotext), and one page rendered to a PNG image (pdftoppm) for ink
// checks and for a person to look at in build/screenshots.
#pragma once

#include <regex>
#include <string>
#include <vector>

#include <wx/image.h>

#include "GuiTestSupport.h"
#include "RunProgram.h"

namespace printing_test {

struct PdfInfo
{
    int pages = 0;
    double width = 0, height = 0;   // points, of the first page
};

inline PdfInfo ReadPdfInfo(const std::string& path)
{
    int status = -1;
    const std::string out = zvtest::RunProgram({"pdfinfo", path}, &status);
    PdfInfo info;
    std::smatch m;
    if (std::regex_search(out, m, std::regex(R"(Pages:\s+(\d+))")))
        info.pages = std::stoi(m[1]);
    if (std::regex_search(out, m, std::regex(R"(Page size:\s+([0-9.]+) x ([0-9.]+) pts)"))) {
        info.width = std::stod(m[1]);
        info.height = std::stod(m[2]);
    }
    return info;
}

// A word pdftotext found on a page, in points from the page's top left.
struct Word
{
    double xMin, yMin, xMax;
    std::string text;
};

inline std::vector<Word> PageWords(const std::string& path, int page)
{
    const std::string p = std::to_string(page);
    const std::string html = zvtest::RunProgram({"pdftotext", "-bbox", "-f", p, "-l", p, path, "-"});
    static const std::regex word(R"re(<word xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="([0-9.]+)" yMax="[0-9.]+">([^<]*)</word>)re");
    std::vector<Word> words;
    for (std::sregex_iterator it(html.begin(), html.end(), word), end; it != end; ++it)
        words.push_back({std::stod((*it)[1]), std::stod((*it)[2]), std::stod((*it)[3]), (*it)[4]});
    return words;
}

// The text of one page, in its printed layout.
inline std::string PageText(const std::string& path, int page)
{
    const std::string p = std::to_string(page);
    return zvtest::RunProgram({"pdftotext", "-layout", "-f", p, "-l", p, path, "-"});
}

// One page rendered at 100 dots an inch, kept as <screenshots>/<name>.png.
inline wxImage RenderPage(const std::string& path, int page, const std::string& name)
{
    const std::string p = std::to_string(page);
    const std::string base = std::string(guitest::ScreenshotDir().utf8_str()) + "/" + name;
    int status = -1;
    zvtest::RunProgram({"pdftoppm", "-png", "-r", "100", "-f", p, "-l", p, "-singlefile", path, base}, &status);
    if (status != 0)
        return wxImage();
    if (wxImage::FindHandler(wxBITMAP_TYPE_PNG) == nullptr)
        wxImage::AddHandler(new wxPNGHandler);
    return wxImage(wxString::FromUTF8(base + ".png"), wxBITMAP_TYPE_PNG);
}

// The box around every dark pixel of image (empty when there is none).
inline wxRect InkBox(const wxImage& image)
{
    int left = image.GetWidth(), top = image.GetHeight(), right = -1, bottom = -1;
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x)
            if (image.GetRed(x, y) < 128 && image.GetGreen(x, y) < 128 && image.GetBlue(x, y) < 128) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    return right < 0 ? wxRect() : wxRect(wxPoint(left, top), wxPoint(right, bottom));
}

// Horizontal rules of image: runs of pixel rows with at least minLength
// pixels that are not white (a thin rule is drawn grey across two rows).
inline int HorizontalRules(const wxImage& image, int minLength)
{
    int rules = 0;
    bool inRule = false;
    for (int y = 0; y < image.GetHeight(); ++y) {
        int inked = 0;
        for (int x = 0; x < image.GetWidth(); ++x)
            if (image.GetRed(x, y) < 200 || image.GetGreen(x, y) < 200 || image.GetBlue(x, y) < 200)
                ++inked;
        const bool rule = inked >= minLength;
        if (rule && !inRule)
            ++rules;
        inRule = rule;
    }
    return rules;
}

} // namespace printing_test
