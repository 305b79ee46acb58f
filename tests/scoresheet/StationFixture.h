// A room station for the window tests of the score sheet and the lineup:
// the rule tests' tournament file, model and controller (with recording
// fakes for the room view, seats and prompt), made the live theModel and
// theController; a way to catch the message boxes the dialogs show; and
// the score sheet drawn into an SVG file and read back.
#pragma once

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <wx/defs.h>
#include <wx/dcsvg.h>
#include <wx/msgdlg.h>
#include <wx/testing.h>

#include "../rules/RulesFixture.h"
#include "GuiTestSupport.h"
#include "ScoreSheet.h"

namespace station_test {

using namespace rules_test;

// A message box the test expects: records what it said and answers.
struct SeenBox
{
    wxString message;
    wxString caption;
    long style = 0;
    int databaseDepth = -1;
};

class ExpectBox : public wxExpectModalBase<wxMessageDialog>
{
public:
    ExpectBox(SeenBox& seen, int answer = wxID_OK, std::function<void()> whileOpen = {})
        : seen(seen), answer(answer), whileOpen(std::move(whileOpen))
    {
    }

protected:
    int OnInvoked(wxMessageDialog* box) const override
    {
        seen.message = box->GetMessage();
        seen.caption = box->GetTitle();
        seen.style = box->GetMessageDialogStyle();
        seen.databaseDepth = GetDatabaseDepth();
        if (whileOpen)
            whileOpen();
        return answer;
    }

private:
    SeenBox& seen;
    int answer;
    std::function<void()> whileOpen;
};

// What a drawing put into an SVG file.
struct Drawing
{
    struct Text { double x, y; int size; std::string text; int width; };
    struct Line { int x1, y1, x2, y2; };
    int width = 0, height = 0;
    std::vector<Text> texts;
    std::vector<Line> lines;
    std::vector<std::string> rects;

    const Text* Find(const std::string& text) const
    {
        for (const Text& t : texts)
            if (t.text == text)
                return &t;
        return nullptr;
    }
    std::vector<Text> TextsAt(double x, double top, double bottom) const
    {
        std::vector<Text> found;
        for (const Text& t : texts)
            if (t.x == x && t.y > top && t.y <= bottom)
                found.push_back(t);
        return found;
    }
    bool HasLine(int x1, int y1, int x2, int y2) const
    {
        for (const Line& l : lines)
            if (l.x1 == x1 && l.y1 == y1 && l.x2 == x2 && l.y2 == y2)
                return true;
        return false;
    }
};

inline std::string Unescape(std::string s)
{
    const std::pair<const char*, const char*> entities[] = {
        {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&#39;", "'"}, {"&amp;", "&"}};
    for (auto [from, to] : entities)
        for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + 1))
            s.replace(at, strlen(from), to);
    return s;
}

// Draws the sheet of source on an SVG device of the given size (the sheet's
// own size keeps one logical unit per SVG unit) and reads it back.
inline Drawing DrawSheet(ScoreSheetSource source, wxSize device = wxSize())
{
    if (device == wxSize())
        device = ScoreSheetPrintOut::SheetSize(*source.Model());
    const std::string path = "sheet.svg";
    {
        wxSVGFileDC dc(path, device.x, device.y);
        ScoreSheetPrintOut printout("ScoreSheet", source);
        printout.DrawScoreSheet(dc, 1);
    }
    Drawing d;
    d.width = device.x;
    d.height = device.y;
    std::stringstream in;
    in << std::ifstream(path).rdbuf();
    const std::string svg = in.str();
    static const std::regex text(
        R"re(<text x="([-0-9.]+)" y="([-0-9.]+)" textLength="(\d+)" style="[^"]*font-size:([0-9.]+)pt[^"]*"[^>]*>([^<]*)</text>)re");
    for (std::sregex_iterator it(svg.begin(), svg.end(), text), end; it != end; ++it)
        d.texts.push_back({std::stod((*it)[1]), std::stod((*it)[2]), static_cast<int>(std::stod((*it)[4])),
                           Unescape((*it)[5]), std::stoi((*it)[3])});
    static const std::regex line(R"re(<path d="M(-?\d+) (-?\d+) L(-?\d+) (-?\d+)")re");
    for (std::sregex_iterator it(svg.begin(), svg.end(), line), end; it != end; ++it)
        d.lines.push_back({std::stoi((*it)[1]), std::stoi((*it)[2]), std::stoi((*it)[3]), std::stoi((*it)[4])});
    static const std::regex rect(R"re(<rect x="(\d+)" y="(\d+)" width="(\d+)" height="(\d+)")re");
    for (std::sregex_iterator it(svg.begin(), svg.end(), rect), end; it != end; ++it)
        d.rects.push_back(std::string((*it)[1]) + "," + std::string((*it)[2]) + "," + std::string((*it)[3]) + ","
                          + std::string((*it)[4]));
    return d;
}

// The rule tests' station, made the process's live model and controller.
class StationFixture : public RulesFixture
{
protected:
    void SetUp() override
    {
        RulesFixture::SetUp();
        MakeStation();
        theModel = model.get();
        theController = controller.get();
        SetPrompt(&prompt);
    }

    void TearDown() override
    {
        SetPrompt(nullptr);
        theModel = nullptr;
        theController = nullptr;
        RulesFixture::TearDown();
    }

    // Three teams of five with captains, then the given questions.
    void PlayQuiz(const std::vector<Step>& questions = {})
    {
        Run(Join(Lineup("Tournament"), questions));
    }

    std::vector<std::string> Rows(const std::string& where)
    {
        return QueryRows(dbPath, "select question,name,team,quizzer,event from quiz where " + where
                                     + " order by question,eventnum");
    }
};

// The window tests, failing (not hanging) on a toolkit assertion.
inline int RunStationTests(int argc, char** argv)
{
    wxSetAssertHandler(guitest::FailOnAssert);
    return RunGuiTests(argc, argv);
}

} // namespace station_test
