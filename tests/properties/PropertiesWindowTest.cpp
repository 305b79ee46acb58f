// The property sheets and the schedule window on a display of their own,
// over a real tournament file with the live tournament settings model:
// what they show, what OK stores (read back from the file), what Cancel,
// Browse and the like leave alone, and screenshots of every page.
#include "GuiTestSupport.h"

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fcntl.h>
#include <unistd.h>

#include <wx/bookctrl.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/listbox.h>
#include <wx/spinctrl.h>
#include <wx/testing.h>
#include <wx/textctrl.h>

#include "controller/ControllerFixture.h"
#include "BldgProperties.h"
#include "Database.h"
#include "GeneralProperties.h"
#include "PropItems.h"
#include "WindowManager.h"
#include "ScheduleDialog.h"
#include "StatInfo.h"
#include "StatProperties.h"
#include "ZvClock.h"

namespace {

using model_test::QueryRows;
using model_test::ReadFile;
using model_test::RunSql;
using model_test::TestFolder;

// Answers a message box with OK and keeps its text and caption.
class RecordBox : public wxExpectModalBase<wxMessageDialog>
{
public:
    // Keeps references to the caller's strings, so those variables must outlive the expectation;
    // they are filled only when the box appears.
    RecordBox(wxString& message, wxString& caption) : message(message), caption(caption) {}

protected:
    // wxTEST_DIALOG calls this instead of showing the box, and the returned wxID_OK becomes the
    // result of ShowModal.
    int OnInvoked(wxMessageDialog* box) const override
    {
        message = box->GetMessage();
        caption = box->GetTitle();
        return wxID_OK;
    }

private:
    wxString& message;
    wxString& caption;
};

// Each test gets a new TournamentController installed as the global one and an empty statistics
// list; sheet holds the window the test opened so TearDown can destroy it.
class PropertiesTest : public controller_test::ControllerFixture
{
protected:
    void SetUp() override
    {
        ControllerFixture::SetUp();
        StatInfo::CreateMutex();
        StatInfo::Clear();
        controller = new TournamentController();
        // The sheets reach the controller through this global, so it is set before any sheet
        // opens.
        theTournamentController = controller;
    }

    void TearDown() override
    {
        // The sheet is destroyed and its events are pumped before the global controller is cleared
        // and deleted.
        delete sheet;
        sheet = nullptr;
        guitest::Pump(50);
        theTournamentController = nullptr;
        delete controller;
        StatInfo::Clear();
        ControllerFixture::TearDown();
    }

    void AddStats(std::initializer_list<const char*> names)
    {
        // Statistics are added in the given order, which is the order the sheets' lists show them
        // in.
        for (const char* name : names)
            StatInfo::Add(new StatInfo(name));
    }

    // Shows the sheet without a modal loop, at the top left where the
    // simulated pointer can reach it.
    template <class Sheet> Sheet* Open(Sheet* s)
    {
        // Recorded so TearDown deletes it; tests that open several sheets in a loop delete it and
        // reset the pointer themselves before the next Open.
        sheet = s;
        sheet->Move(0, 0);
        sheet->Show();
        // Events are pumped so the window is on screen and laid out before any click.
        guitest::Pump(150);
        return s;
    }

    // A real click on w, after bringing its page forward.
    void Click(wxWindow* w)
    {
        // The pointer cannot reach a control on a page that is not showing, so that page is
        // selected before the click.
        ShowPageOf(w);
        guitest::ClickWithMouse(w);
    }

    void ClickButton(int id) { Click(sheet->FindWindow(id)); }

    void ShowPageOf(wxWindow* w)
    {
        // A dialog without a book control has no pages to switch, so nothing is done.
        auto* props = dynamic_cast<wxPropertySheetDialog*>(sheet);
        if (props == nullptr)
            return;
        wxBookCtrlBase* book = props->GetBookCtrl();
        // Climbs from w until it finds the window whose parent is the book control, which is the
        // page; for example, a box inside a panel on page 2 selects page 2. Stopping at the sheet
        // keeps the walk inside the dialog.
        for (wxWindow* p = w; p != nullptr && p != sheet; p = p->GetParent())
            if (p->GetParent() == book) {
                book->SetSelection(book->FindPage(p));
                guitest::Pump(80);
                return;
            }
    }

    // Every page at 1024x768 and 1920x1080, for a person to look at.
    void Screenshots(const wxString& name)
    {
        auto* props = dynamic_cast<wxPropertySheetDialog*>(sheet);
        // A dialog without pages counts as one page, so it still gets one screenshot per size.
        const int pages = props ? static_cast<int>(props->GetBookCtrl()->GetPageCount()) : 1;
        for (wxSize size : {wxSize(1024, 768), wxSize(1920, 1080)}) {
            sheet->SetSize(size);
            sheet->Layout();
            for (int p = 0; p < pages; ++p) {
                if (props)
                    props->GetBookCtrl()->SetSelection(p);
                // For example, name "general", page index 1 and 1024x768 give
                // "general_2_1024x768".
                const wxString file = wxString::Format("%s_%d_%dx%d", name, p + 1, size.x, size.y);
                // An empty result from SaveScreenshot counts as a failed screenshot.
                EXPECT_FALSE(guitest::SaveScreenshot(sheet, file).empty()) << file;
            }
        }
    }

    // The stored properties whose names start with prefix, "name=value".
    std::vector<std::string> Rows(const std::string& prefix = "")
    {
        std::vector<std::string> rows;
        // Each row is "name|value", ordered by name so the lists compare in a fixed order;
        // rfind(prefix, 0) == 0 is a starts-with test, and the empty prefix keeps every row.
        for (const std::string& row : QueryRows(dbPath, "select propsname, propsval from propitems order by propsname"))
            if (row.rfind(prefix, 0) == 0)
                rows.push_back(row);
        return rows;
    }

    // Reads through the live model rather than the file.
    wxString Property(const wxString& name) { return theTournamentModel->GetPropItems().GetProperty(name); }
    void Store(const wxString& name, const wxString& value)
    {
        // Writes through the model so the value is already there when a sheet opens.
        theTournamentModel->GetPropItems().SetProperty(name, value, true);
    }

    TournamentController* controller = nullptr;
    wxDialog* sheet = nullptr;
};

// ---- general properties ----

TEST_F(PropertiesTest, GeneralWithNothingStoredShowsAndStoresTheDefaults)
{
    // Two statistics give the export and web lists two entries, none of them selected.
    AddStats({"Div A", "Div B"});
    auto* g = Open(new GeneralProperties(nullptr, -1, "General Properties"));
    EXPECT_EQ(g->GetTitle(), "General Properties");
    // Four pages, the second one titled "Tarvo".
    ASSERT_EQ(g->GetBookCtrl()->GetPageCount(), 4u);
    EXPECT_EQ(g->GetBookCtrl()->GetPageText(1), "Tarvo");
    for (wxCheckBox* box : {g->TarvoImportBox(), g->AutoExportBox(), g->ExportQuizDataBox(),
                            g->ExportScoreSheetsBox(), g->WebSiteBox()})
        EXPECT_FALSE(box->GetValue()) << box->GetLabel();
    EXPECT_EQ(g->SmtpHostField()->GetValue(), "");
    EXPECT_EQ(g->WebhookField()->GetValue(), "");
    const wxString exports = GetDataFolder() + "exports";
    const wxString web = TestFolder() + "/web";
    EXPECT_EQ(g->ExportFolderField()->GetValue(), exports);
    EXPECT_EQ(g->TarvoAddressField()->GetValue(), kDefaultTarvoHost);
    EXPECT_EQ(g->WebFolderField()->GetValue(), web);
    EXPECT_EQ(g->ExportMinutes()->GetValue(), 0);
    EXPECT_EQ(g->WebMinutes()->GetValue(), 0);
    EXPECT_EQ(g->ExportList()->GetCount(), 2u);
    wxArrayInt selected;
    EXPECT_EQ(g->ExportList()->GetSelections(selected), 0);
    EXPECT_EQ(g->WebList()->GetSelections(selected), 0);
    // Nothing is stored before OK, so every row checked below comes from OK alone.
    ASSERT_TRUE(Rows().empty());

    // OK closes the sheet and writes every general property, empty ones included: fourteen rows of
    // defaults.
    ClickButton(wxID_OK);
    EXPECT_FALSE(g->IsShown());
    EXPECT_EQ(Rows(), (std::vector<std::string>{
                          "/SLACKKEY|",
                          "/SMTPHOST|",
                          "/Tournament/AutoExport|false",
                          "/Tournament/AutoUpdateWeb|false",
                          "/Tournament/ExportDirectory|" + exports.ToStdString(),
                          "/Tournament/ExportQuizData|false",
                          "/Tournament/ExportScoreSheets|false",
                          "/Tournament/ExportSize|0",
                          "/Tournament/ExportTimer|0",
                          "/Tournament/TarvoDNS|tarvo.local",
                          "/Tournament/TarvoImport|false",
                          "/Tournament/WebRoot|" + web.ToStdString(),
                          "/Tournament/WebSize|0",
                          "/Tournament/WebTimer|0",
                      }));
    // An OK with only defaults asks for no web build and marks no settings change.
    EXPECT_EQ(controller->WebStage(), 0);
    EXPECT_FALSE(controller->SettingsChanged());
}

TEST_F(PropertiesTest, GeneralCheckBoxesEnableOnlyTheirOwnControls)
{
    AddStats({"Div A"});
    // Auto-export is set in the model first so the sheet opens with the export controls enabled.
    theTournamentModel->SetAutoExport(true);
    auto* g = Open(new GeneralProperties(nullptr, -1, "General Properties"));
    std::vector<wxWindow*> exportControls = {g->ExportFolderField(), g->ExportBrowseButton(), g->ExportMinutes(),
                                             g->ExportList()};
    auto enabled = [](const std::vector<wxWindow*>& ws) {
        std::vector<bool> on;
        for (wxWindow* w : ws)
            on.push_back(w->IsEnabled());
        return on;
    };
    EXPECT_EQ(enabled(exportControls), std::vector<bool>(4, true));

    // Clearing the box disables the folder, browse, minutes and list controls but leaves the two
    // export-content boxes enabled.
    Click(g->AutoExportBox());
    EXPECT_FALSE(g->AutoExportBox()->GetValue());
    EXPECT_EQ(enabled(exportControls), std::vector<bool>(4, false));
    EXPECT_TRUE(g->ExportQuizDataBox()->IsEnabled());
    EXPECT_TRUE(g->ExportScoreSheetsBox()->IsEnabled());

    // The two export boxes share the auto-export id but not its rule.
    Click(g->ExportQuizDataBox());
    Click(g->ExportScoreSheetsBox());
    EXPECT_TRUE(g->ExportQuizDataBox()->GetValue());
    EXPECT_TRUE(g->ExportScoreSheetsBox()->GetValue());
    // Checking the export-content boxes does not enable the export controls again.
    EXPECT_EQ(enabled(exportControls), std::vector<bool>(4, false));

    // Tarvo import is off at open, so the address and test button stay disabled until the box is
    // checked.
    EXPECT_FALSE(g->TarvoAddressField()->IsEnabled());
    EXPECT_FALSE(g->TestTarvoButton()->IsEnabled());
    Click(g->TarvoImportBox());
    EXPECT_TRUE(g->TarvoAddressField()->IsEnabled());
    EXPECT_TRUE(g->TestTarvoButton()->IsEnabled());

    std::vector<wxWindow*> webControls = {g->WebFolderField(), g->WebBrowseButton(), g->WebMinutes()};
    EXPECT_EQ(enabled(webControls), std::vector<bool>(3, false));
    // The web list stays enabled while the web box is off, unlike the web folder, browse button
    // and minutes.
    EXPECT_TRUE(g->WebList()->IsEnabled());
    Click(g->WebSiteBox());
    EXPECT_EQ(enabled(webControls), std::vector<bool>(3, true));
    EXPECT_TRUE(g->FindWindow(8069)->IsEnabled());
    EXPECT_TRUE(g->FindWindow(8073)->IsEnabled());
    // Checking and clearing boxes stores nothing until OK.
    EXPECT_TRUE(Rows().empty());
}

TEST_F(PropertiesTest, GeneralDropsVanishedStatisticsAndKeepsListedSpelling)
{
    AddStats({"Div A", "Div B", "Finals"});
    wxArrayString exportStats, webStats;
    exportStats.Add("Finals");
    exportStats.Add("div a");
    exportStats.Add("Gone");
    webStats.Add("DIV B");
    theTournamentModel->SetExportStats(exportStats);
    theTournamentModel->SetWebStats(webStats);
    auto* g = Open(new GeneralProperties(nullptr, -1, "General Properties"));
    wxArrayInt selected;
    // "Gone" matches no listed statistic and is dropped; "div a" selects index 0 and "Finals"
    // index 2 in the list order Div A, Div B, Finals.
    ASSERT_EQ(g->ExportList()->GetSelections(selected), 2);
    EXPECT_EQ(selected[0], 0);
    EXPECT_EQ(selected[1], 2);

    // OK writes the listed spelling in list order: Div A comes before Finals although Finals was
    // stored first, and ExportSize is 2, not 3.
    ClickButton(wxID_OK);
    EXPECT_EQ(Property("/Tournament/ExportSize"), "2");
    EXPECT_EQ(Rows("/Tournament/ExportStat/"),
              (std::vector<std::string>{"/Tournament/ExportStat/0|Div A", "/Tournament/ExportStat/1|Finals"}));
    // The prefix "/Tournament/WebS" takes in both the WebSize row and the WebStat rows.
    EXPECT_EQ(Rows("/Tournament/WebS"),
              (std::vector<std::string>{"/Tournament/WebSize|1", "/Tournament/WebStat/0|Div B"}));
}

TEST_F(PropertiesTest, GeneralGenerateNowStoresAsOkAndRequestsTheBuild)
{
    AddStats({"Div A"});
    auto* g = Open(new GeneralProperties(nullptr, -1, "General Properties"));
    // ChangeValue sets the text without sending a text event.
    g->SmtpHostField()->ChangeValue("mail.example.org");
    g->WebMinutes()->SetValue(7);
    g->WebList()->SetSelection(0);
    // Clicking 8069 closes the sheet and stores the fourteen OK rows plus the one web statistic,
    // fifteen in all. It also sets the controller's web stage to 1 and marks the settings changed.
    ClickButton(8069);
    EXPECT_FALSE(g->IsShown());
    EXPECT_EQ(Rows().size(), 15u);
    EXPECT_EQ(Property("/SMTPHOST"), "mail.example.org");
    EXPECT_EQ(Property("/Tournament/WebTimer"), "7");
    EXPECT_EQ(Property("/Tournament/WebStat/0"), "Div A");
    EXPECT_EQ(theTournamentModel->GetWebTimer(), 7);
    EXPECT_EQ(controller->WebStage(), 1);
    EXPECT_TRUE(controller->SettingsChanged());
}

TEST_F(PropertiesTest, GeneralBrowseAndBlankWebChangeNothing)
{
    theTournamentModel->SetAutoExport(true);
    theTournamentModel->SetAutoUpdateWeb(true);
    auto* g = Open(new GeneralProperties(nullptr, -1, "General Properties"));
    // The whole file's bytes are kept to show afterwards that nothing was written.
    const std::string before = ReadFile(dbPath);
    const wxString exportFolder = g->ExportFolderField()->GetValue();
    const wxString webFolder = g->WebFolderField()->GetValue();
    // Each browse button and control 8073 is clicked in turn; the sheet must stay open with both
    // folders and the file unchanged.
    for (wxWindow* button : {static_cast<wxWindow*>(g->ExportBrowseButton()),
                             static_cast<wxWindow*>(g->WebBrowseButton()), g->FindWindow(8073)})
        Click(button);
    EXPECT_TRUE(g->IsShown());
    EXPECT_EQ(g->ExportFolderField()->GetValue(), exportFolder);
    EXPECT_EQ(g->WebFolderField()->GetValue(), webFolder);
    EXPECT_EQ(ReadFile(dbPath), before);
}

TEST_F(PropertiesTest, GeneralWebhookIsNeverShownOrLogged)
{
    const wxString secret = "https://hooks.example.com/services/T0SECRET/B0SECRET/xyzSECRETxyz";
    struct Case { const char* name; std::function<void(wxTextCtrl*)> edit; wxString stored; } cases[] = {
        {"untouched", [](wxTextCtrl*) {}, secret},
        {"emptied", [](wxTextCtrl* f) { f->ChangeValue(""); }, ""},
        {"retyped", [](wxTextCtrl* f) { f->ChangeValue("https://hooks.example.com/new"); },
         "https://hooks.example.com/new"},
    };
    for (const Case& c : cases) {
        // Stored again each round because the previous round may have cleared or replaced it.
        Store("/SLACKKEY", secret);
        auto* g = Open(new GeneralProperties(nullptr, -1, "General Properties"));
        // The field is a password field and holds only the masked text, so no part of the URL
        // shows.
        EXPECT_TRUE(g->WebhookField()->HasFlag(wxTE_PASSWORD));
        EXPECT_FALSE(g->WebhookField()->GetValue().Contains("SECRET")) << c.name;
        c.edit(g->WebhookField());
        ClickButton(wxID_OK);
        EXPECT_EQ(Property("/SLACKKEY"), c.stored) << c.name;
        // The stored value is checked both through the model and in the file's own row.
        EXPECT_EQ(QueryRows(dbPath, "select propsval from propitems where propsname='/SLACKKEY'"),
                  std::vector<std::string>{c.stored.ToStdString()})
            << c.name;
        // Deleted here so the next round's Open does not leave this sheet open behind it.
        delete sheet;
        sheet = nullptr;
    }
    // No part of the secret reaches the log across all three rounds.
    EXPECT_EQ(Log().find("SECRET"), std::string::npos);
}

// Every page filled in as in use, for a person to look at; the webhook
// field must show only dots.
TEST_F(PropertiesTest, GeneralPagesFilledIn)
{
    // A long statistic name shows how the lists lay out wide entries.
    AddStats({"Div A", "Div B", "Finals", "Seniors Varsity Long Statistic Name"});
    Store("/SMTPHOST", "smtp.example.org");
    Store("/SLACKKEY", "https://hooks.example.com/services/T0SECRET/B0SECRET/xyzSECRETxyz");
    wxArrayString chosen;
    chosen.Add("Div A");
    chosen.Add("Finals");
    theTournamentModel->SetExportStats(chosen);
    theTournamentModel->SetWebStats(chosen);
    theTournamentModel->SetAutoExport(true);
    theTournamentModel->SetAutoUpdateWeb(true);
    theTournamentModel->SetTarvoImport(true);
    theTournamentModel->SetExportTimer(15);
    theTournamentModel->SetWebTimer(5);
    Open(new GeneralProperties(nullptr, -1, "General Properties"));
    Screenshots("general");
}

// Automatic export switched on with the folder left as shown and one
// minute: the minute's tick writes the day's quiz into the data folder's
// "exports", which nothing had made before.
TEST_F(PropertiesTest, GeneralAutoExportWithTheFolderAsShownWritesWithinAMinute)
{
    const std::string exports = (GetDataFolder() + "exports").utf8_string();
    // Removing the folder shows that the export itself creates it.
    std::filesystem::remove_all(exports);
    // The quiz's timestamp is the zv clock's current time in local time, with zero-padded fields
    // and a ".000000" ending.
    std::time_t now = static_cast<std::time_t>(zv::NowSeconds());
    std::tm local {};
    localtime_r(&now, &local);
    char ts[96];
    std::snprintf(ts, sizeof ts, "%4.4d-%2.2d-%2.2d-%2.2d.%2.2d.%2.2d.000000", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    // One game row and one quiz row stamped with that time, so there is a quiz from today to
    // export.
    RunSql(dbPath, "insert into games (tournament,division,room,round,tdrri,ignore,key4server) values "
                   "('Today Cup','Open','Room 1','1',2,'N','k');"
                   "insert into quiz values (2,1,0,'Lions',0,0,'TN','','','" + std::string(ts) + "','');");

    auto* g = Open(new GeneralProperties(nullptr, -1, "General Properties"));
    // A real click, so the box's own event enables the export controls before the minutes are set.
    Click(g->AutoExportBox());
    ASSERT_TRUE(g->AutoExportBox()->GetValue());
    g->ExportMinutes()->SetValue(1);
    ClickButton(wxID_OK);
    ASSERT_FALSE(g->IsShown());

    // The test runs one background tick and one export step directly, then expects exactly one
    // file holding the game's tournament, division, room and round.
    controller->BackgroundTick();
    controller->ExportStep();
    std::vector<std::string> written;
    if (std::filesystem::is_directory(exports))
        for (const auto& entry : std::filesystem::directory_iterator(exports))
            written.push_back(ReadFile(entry.path().string()));
    ASSERT_EQ(written.size(), 1u) << exports;
    EXPECT_NE(written[0].find("'Today Cup','Open','Room 1','1'"), std::string::npos) << written[0];
}

TEST_F(PropertiesTest, GeneralStoresTheLinuxFolderForOldWindowsFolders)
{
    // Each old Windows folder is shown and then stored in its Linux form; a Linux path stays as it
    // is.
    struct Case { const char* stored; wxString folder; } cases[] = {
        {"c:\\exports", GetDataFolder() + "exports"},
        {"c:\\", wxGetHomeDir()},
        {"/srv/exports", "/srv/exports"},
    };
    for (const Case& c : cases) {
        theTournamentModel->SetExportDirectory(c.stored);
        auto* g = Open(new GeneralProperties(nullptr, -1, "General Properties"));
        EXPECT_EQ(g->ExportFolderField()->GetValue(), c.folder) << c.stored;
        ClickButton(wxID_OK);
        EXPECT_EQ(Property("/Tournament/ExportDirectory"), c.folder) << c.stored;
        // Deleted each round so the next Open starts from the newly stored folder.
        delete sheet;
        sheet = nullptr;
    }
}

TEST_F(PropertiesTest, GeneralTestTarvoReportsFailureAndStoresNothing)
{
    theTournamentModel->SetTarvoImport(true);
    auto* g = Open(new GeneralProperties(nullptr, -1, "General Properties"));
    g->TarvoAddressField()->ChangeValue("127.0.0.1:1");
    wxString message, caption;
    // wxTEST_DIALOG runs the click and expects exactly one message box, which RecordBox records
    // and answers with OK.
    wxTEST_DIALOG(ClickButton(8075), RecordBox(message, caption));
    EXPECT_EQ(message, "Something failed? Check Tarvo's name/address");
    EXPECT_EQ(caption, "Check in with Tarvo");
    // The typed address reaches theModel's server host although OK was never clicked.
    EXPECT_EQ(theModel->GetServerHost(), "127.0.0.1:1");
    EXPECT_TRUE(g->IsShown());
    EXPECT_TRUE(Rows().empty());
}

// ---- building properties ----

TEST_F(PropertiesTest, BuildingOkStoresNotifyAndAddress)
{
    // The building name becomes part of each key, "/Bldg/<name>/...".
    auto* b = Open(new BldgProperties("St. Mary's", nullptr, -1, "Bldg Properties"));
    EXPECT_FALSE(b->NotifyBox()->GetValue());
    EXPECT_EQ(b->EmailField()->GetValue(), "");
    Click(b->NotifyBox());
    // Checking notify enables the email field.
    EXPECT_TRUE(b->EmailField()->IsEnabled());
    b->EmailField()->ChangeValue("coord@example.org");
    // Screenshots are taken before OK, while the sheet still shows the typed address.
    Screenshots("bldg");
    ClickButton(wxID_OK);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"/Bldg/St. Mary's/notify|true",
                                                "/Bldg/St. Mary's/notifyemail|coord@example.org"}));
}

TEST_F(PropertiesTest, BuildingStoredUpperCaseTrueOpensCheckedAndIsRewritten)
{
    // The stored "TRUE" opens the box checked, and OK writes it back as lowercase "true".
    Store("/Bldg/St. Mary's/notify", "TRUE");
    Store("/Bldg/St. Mary's/notifyemail", "a@b.c");
    auto* b = Open(new BldgProperties("St. Mary's", nullptr, -1, "Bldg Properties"));
    EXPECT_TRUE(b->NotifyBox()->GetValue());
    EXPECT_EQ(b->EmailField()->GetValue(), "a@b.c");
    ClickButton(wxID_OK);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"/Bldg/St. Mary's/notify|true", "/Bldg/St. Mary's/notifyemail|a@b.c"}));
}

TEST_F(PropertiesTest, BuildingCancelStoresNothing)
{
    auto* b = Open(new BldgProperties("St. Mary's", nullptr, -1, "Bldg Properties"));
    const std::string before = ReadFile(dbPath);
    Click(b->NotifyBox());
    b->EmailField()->ChangeValue("x@y.z");
    // Cancel closes the sheet with the file's bytes and the model's notify flag unchanged.
    ClickButton(wxID_CANCEL);
    EXPECT_FALSE(b->IsShown());
    EXPECT_EQ(ReadFile(dbPath), before);
    EXPECT_FALSE(theTournamentModel->GetBldgNotify("St. Mary's"));
}

// ---- statistics properties ----

std::vector<int> SpinValues(StatProperties* s)
{
    // Six spin controls: the five olympic points in the order of olympic3team1st, 2nd, 3rd and
    // olympic2team1st, 2nd, then the percentage.
    std::vector<int> values;
    for (int i = 0; i < 6; ++i)
        values.push_back(s->Spin(i)->GetValue());
    return values;
}

TEST_F(PropertiesTest, StatisticNewShowsAndStoresTheDefaults)
{
    AddStats({"Div A", "Div B"});
    auto* s = Open(new StatProperties("Div A", nullptr, -1, "Stats Properties"));
    EXPECT_EQ(SpinValues(s), (std::vector<int>{10, 5, 1, 8, 3, 75}));
    EXPECT_EQ(s->WinnerChoice()->GetStringSelection(), "Win/Loss");
    EXPECT_EQ(s->SortMethodChoice()->GetStringSelection(), "New");
    EXPECT_FALSE(s->InheritBox()->GetValue());
    EXPECT_FALSE(s->Top16Box()->GetValue());
    EXPECT_EQ(s->SortByChoice()->GetStringSelection(), "Score/Errors");
    // The from-stat list holds only Div B, because Div A itself is left out.
    EXPECT_EQ(s->FromStatChoice()->GetCount(), 1u);
    Screenshots("stat");
    ClickButton(wxID_OK);
    // indinherit is stored empty while the inherit box is off, and no top16 row is written in this
    // case.
    EXPECT_EQ(Rows(), (std::vector<std::string>{
                          "/Stat/Div A/ibrsortby|Score/Errors",
                          "/Stat/Div A/indinherit|",
                          "/Stat/Div A/modolympicpercentage|75",
                          "/Stat/Div A/oldsort|false",
                          "/Stat/Div A/olympic2team1st|8",
                          "/Stat/Div A/olympic2team2nd|3",
                          "/Stat/Div A/olympic3team1st|10",
                          "/Stat/Div A/olympic3team2nd|5",
                          "/Stat/Div A/olympic3team3rd|1",
                          "/Stat/Div A/teamwinby|Win/Loss",
                      }));
}

TEST_F(PropertiesTest, StatisticShowsStoredValuesAndMatchesChoicesExactly)
{
    AddStats({"Div A", "Div B", "Finals"});
    const char* stored[][2] = {
        {"olympic3team1st", "0"}, {"olympic3team2nd", "0"}, {"olympic3team3rd", "0"},
        {"olympic2team1st", "0"}, {"olympic2team2nd", "2"}, {"modolympicpercentage", "0"},
        {"teamwinby", "olympic pts"},  // not an entry: case counts
        {"oldsort", "TRUE"},           {"indinherit", "Gone"}, {"ibrsortby", "Round"}, {"top16", "x"},
    };
    for (auto& p : stored)
        Store(wxString::Format("/Stat/Div A/%s", p[0]), p[1]);
    auto* s = Open(new StatProperties("Div A", nullptr, -1, "Stats Properties"));
    // A 2 in the last place means not every points value is below one, so the stored zeros stay;
    // the percentage of 0 alone becomes 75.
    EXPECT_EQ(SpinValues(s), (std::vector<int>{0, 0, 0, 0, 2, 75}));
    // "olympic pts" differs in case from every entry, so the choice falls back to Win/Loss.
    EXPECT_EQ(s->WinnerChoice()->GetStringSelection(), "Win/Loss");
    EXPECT_EQ(s->SortMethodChoice()->GetStringSelection(), "Old");
    // indinherit holds "Gone", which is not empty, so the box opens checked; "Gone" matches no
    // statistic, so Div B, the first entry, is selected.
    EXPECT_TRUE(s->InheritBox()->GetValue());
    EXPECT_EQ(s->FromStatChoice()->GetStringSelection(), "Div B");
    EXPECT_TRUE(s->Top16Box()->GetValue());
    EXPECT_EQ(s->SortByChoice()->GetStringSelection(), "Round");
    ClickButton(wxID_OK);
    // OK writes back the values as shown: Win/Loss, true, Div B and 75, while top16 keeps the
    // stored "x".
    EXPECT_EQ(Property("/Stat/Div A/teamwinby"), "Win/Loss");
    EXPECT_EQ(Property("/Stat/Div A/oldsort"), "true");
    EXPECT_EQ(Property("/Stat/Div A/indinherit"), "Div B");
    EXPECT_EQ(Property("/Stat/Div A/olympic2team2nd"), "2");
    EXPECT_EQ(Property("/Stat/Div A/olympic3team1st"), "0");
    EXPECT_EQ(Property("/Stat/Div A/modolympicpercentage"), "75");
    EXPECT_EQ(Property("/Stat/Div A/ibrsortby"), "Round");
    EXPECT_EQ(Property("/Stat/Div A/top16"), "x");
}

TEST_F(PropertiesTest, StatisticResetThenCancelStoresNothing)
{
    AddStats({"Div A"});
    // With 7 stored in the first place the other points show the stored zeros instead of the
    // defaults.
    Store("/Stat/Div A/olympic3team1st", "7");
    Store("/Stat/Div A/teamwinby", "Olympic Pts");
    Store("/Stat/Div A/ibrsortby", "Round");
    auto* s = Open(new StatProperties("Div A", nullptr, -1, "Stats Properties"));
    EXPECT_EQ(SpinValues(s), (std::vector<int>{7, 0, 0, 0, 0, 75}));
    const std::string before = ReadFile(dbPath);
    // Clicking 8068 restores the points and the winner choice to their defaults but leaves the
    // sort-by choice at "Round".
    ClickButton(8068);
    EXPECT_EQ(SpinValues(s), (std::vector<int>{10, 5, 1, 8, 3, 75}));
    EXPECT_EQ(s->WinnerChoice()->GetStringSelection(), "Win/Loss");
    EXPECT_EQ(s->SortByChoice()->GetStringSelection(), "Round");
    // Cancel after that stores nothing, so the stored 7 survives.
    ClickButton(wxID_CANCEL);
    EXPECT_FALSE(s->IsShown());
    EXPECT_EQ(ReadFile(dbPath), before);
    EXPECT_EQ(Property("/Stat/Div A/olympic3team1st"), "7");
}

// What this process writes to standard error while the object lives (the
// toolkit writes its warnings there).
class StandardErrorCapture
{
public:
    // Points descriptor 2 at a file in the test folder; saved_ keeps a duplicate of the old
    // stderr. Flushing first sends text already buffered to the old target.
    StandardErrorCapture() : path_(TestFolder() + "/stderr.txt")
    {
        std::fflush(stderr);
        saved_ = ::dup(2);
        const int file = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(file, 2);
        ::close(file);
    }
    ~StandardErrorCapture() { Restore(); }
    std::string Take()
    {
        Restore();
        return ReadFile(path_);
    }

private:
    // saved_ becomes -1 after the first call, so calling Restore again, as the destructor does
    // after Take, does nothing.
    void Restore()
    {
        if (saved_ < 0)
            return;
        std::fflush(stderr);
        ::dup2(saved_, 2);
        ::close(saved_);
        saved_ = -1;
    }
    std::string path_;
    int saved_ = -1;
};

TEST_F(PropertiesTest, StatisticOpensUnderAWindowManagerWithoutToolkitComplaints)
{
    AddStats({"Div A", "Div B"});
    zvtest::WindowManager openbox;
    ASSERT_TRUE(openbox.WaitManaging()) << "openbox did not take the display";
    // Capture starts only after the window manager is up, so its own start-up output is not
    // included.
    StandardErrorCapture errors;
    auto* s = Open(new StatProperties("Div A", nullptr, -1, "Stats Properties"));
    // Waits up to 5000 ms for the sheet to appear on screen under the window manager.
    guitest::PumpUntil([&] { return s->IsShownOnScreen(); }, 5000);
    guitest::Pump(300);
    // Each points field is as wide as its text and arrows need.
    for (int i = 0; i < 6; ++i)
        EXPECT_GE(s->Spin(i)->GetSize().x, s->Spin(i)->GetBestSize().x) << i;
    Screenshots("stat_under_wm");
    // The sheet is deleted and events are pumped before Take, so warnings printed while it is
    // destroyed are captured too.
    delete sheet;
    sheet = nullptr;
    guitest::Pump(100);
    const std::string written = errors.Take();
    EXPECT_EQ(written.find("Gtk-CRITICAL"), std::string::npos) << written;
    EXPECT_EQ(written.find("Gtk-WARNING"), std::string::npos) << written;
}

// ---- schedule window ----

TEST_F(PropertiesTest, ScheduleIsAnEmptyWindowThatEscapeCloses)
{
    // The file and the settings are kept to show that the schedule window changes neither.
    const std::string db = ReadFile(dbPath);
    const std::string settings = Settings();
    ScheduleDialog* seen = nullptr;
    wxString title;
    // Starts at 99 so a callback that never finds the window cannot pass the zero-children check.
    size_t children = 99;
    // ShowScheduleDialog below blocks in its modal loop, so this callback runs inside that loop
    // while the window is open.
    wxTheApp->CallAfter([&] {
        for (wxWindow* w : wxTopLevelWindows)
            if ((seen = dynamic_cast<ScheduleDialog*>(w)) != nullptr)
                break;
        if (seen == nullptr)
            return;
        title = seen->GetTitle();
        children = seen->GetChildren().size();
        seen->Move(0, 0);
        seen->SetSize(1024, 768);
        guitest::SaveScreenshot(seen, "schedule_1_1024x768");
        seen->SetSize(1920, 1080);
        guitest::SaveScreenshot(seen, "schedule_1_1920x1080");
        seen->SetSize(300, 200);
        guitest::Pump(100);
        // The pointer only: the window must hold the focus by itself.
        const wxRect r = seen->GetScreenRect();
        // The pointer is only moved over the window, with no click, before Escape is sent.
        wxUIActionSimulator().MouseMove(r.x + r.width / 2, r.y + r.height / 2);
        guitest::Pump(60);
        wxUIActionSimulator().Char(WXK_ESCAPE);
        // A window that ignores Escape must fail the test, not hang it.
        if (!guitest::PumpUntil([&] { return !seen->IsModal(); }, 2000))
            seen->EndModal(wxID_ABORT);
    });
    // Escape ends the modal loop with wxID_CANCEL.
    EXPECT_EQ(ShowScheduleDialog(nullptr), wxID_CANCEL);
    ASSERT_NE(seen, nullptr);
    EXPECT_EQ(title, "Schedule");
    EXPECT_EQ(children, 0u);
    EXPECT_EQ(ReadFile(dbPath), db);
    EXPECT_EQ(Settings(), settings);
}

} // namespace

int main(int argc, char** argv)
{
    return RunGuiTests(argc, argv);
}
