// The preferences window: name and extension clean-up, adding, replacing, removing and
// loading custom filters, the preset and update checkboxes, and what each stores.
#include "UI/PreferencesWindowController.h"
#include "Services/Settings.h"
#include "TestSupport.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <gtest/gtest.h>

namespace {

// Builds a filter from a UTF-8 name and its extension list.
CustomTypeFilter F(const char* name, QStringList extensions) { return {QString::fromUtf8(name), std::move(extensions)}; }

// Shows a real preferences window and counts its FiltersChanged callbacks.
struct Window {
    PreferencesWindowController prefs;
    int changed = 0;
    Window() {
        prefs.FiltersChanged = [this] { ++changed; };
        prefs.ShowAndFocus();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&prefs));
    }
    // The first button with exactly this title, or null.
    QPushButton* Button(const char* title) {
        for (QPushButton* b : prefs.findChildren<QPushButton*>())
            if (b->text() == QString::fromLatin1(title)) return b;
        return nullptr;
    }
    QCheckBox* Check(const char* title) {
        for (QCheckBox* b : prefs.findChildren<QCheckBox*>())
            if (b->text() == QString::fromLatin1(title)) return b;
        return nullptr;
    }
    // On the box itself: a checkbox takes clicks only on its box and title.
    static void Toggle(QCheckBox* box) { QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2)); }
    // Fills both fields and clicks Add / Update, the same path a person takes.
    void Add(const QString& name, const QString& extensions) {
        prefs.NameField->setText(name);
        prefs.ExtensionsField->setText(extensions);
        QTest::mouseClick(Button("Add / Update"), Qt::LeftButton);
    }
    // The display text of one table cell, read through the model.
    QString Cell(int row, int column) { return prefs.FiltersTable->model()->index(row, column).data().toString(); }
    void Select(int row) { prefs.FiltersTable->selectRow(row); }
};

TEST(PreferencesWindow, SanitizesNames) {
    // Pipes go and the ends are trimmed, tab and no-break space included; \n and \r each become a
    // space, so \r\n gives two; a name of only pipes and spaces ends empty.
    const std::vector<std::pair<QString, QString>> cases = {
        {"Receipts", "Receipts"},
        {"  Re|ce|ipts  ", "Receipts"},
        {"Two\nlines", "Two lines"},
        {"Two\r\nlines", "Two  lines"},
        {"| |  |", ""},
        {"\tTabs\u00A0", "Tabs"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(PreferencesWindowController::SanitizeName(in), out) << in.toStdString();
}

TEST(PreferencesWindow, ParsesExtensions) {
    // Splits on commas, semicolons, whitespace and line or paragraph separators, strips leading
    // stars and dots, lower-cases (Ä too) and adds one dot; an entry with an inner dot or a pipe
    // is dropped whole, so "tar.gz" goes; repeats keep the first place, so "pdf, PDF, .pdf, eml"
    // gives .pdf, .eml.
    const std::vector<std::pair<QString, QStringList>> cases = {
        {"pdf, eml, receipt", {".pdf", ".eml", ".receipt"}},
        {"PDF;*.Eml   .TXT", {".pdf", ".eml", ".txt"}},
        {"**..md", {".md"}},
        {"pdf, PDF, .pdf, eml", {".pdf", ".eml"}},
        {"tar.gz, zip", {".zip"}},
        {"a|b, ok", {".ok"}},
        {"..., *, ;;, ,", {}},
        {"", {}},
        {"\tjpg\t", {".jpg"}},
        {"ÄBC", {".äbc"}},
        {"pdf\neml", {".pdf", ".eml"}},
        {"pdf\r\neml\r\n", {".pdf", ".eml"}},
        {"pdf\reml\u2028txt\u2029md", {".pdf", ".eml", ".txt", ".md"}},
        {"*.pdf,\n\n.EML;\r\n", {".pdf", ".eml"}},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(PreferencesWindowController::ParseExtensions(in), out) << in.toStdString();
}

TEST(PreferencesWindow, AddsAndReplacesFiltersIgnoringCase) {
    // Seeded before the window exists, which reads the stored filters into Filters as it is built.
    Settings::SetCustomTypeFilters({F("Mail", {".eml"})});
    Window w;
    EXPECT_EQ(w.prefs.Filters, QList<CustomTypeFilter>{F("Mail", {".eml"})});
    // Sanitized to "Receipts" and appended after Mail; the extensions parse to .pdf and .receipt.
    w.Add(QStringLiteral(" Receipts| "), QStringLiteral("PDF, *.receipt"));
    const QList<CustomTypeFilter> two{F("Mail", {".eml"}), F("Receipts", {".pdf", ".receipt"})};
    EXPECT_EQ(Settings::CustomTypeFilters(), two);
    EXPECT_EQ(w.changed, 1);
    // A stored filter clears both fields for the next one.
    EXPECT_TRUE(w.prefs.NameField->text().isEmpty());
    EXPECT_TRUE(w.prefs.ExtensionsField->text().isEmpty());
    EXPECT_EQ(w.Cell(1, 0), "Receipts");
    // The table lists the extensions with their dots, joined by ", ".
    EXPECT_EQ(w.Cell(1, 1), ".pdf, .receipt");

    // Same name in other letters: replaced in place, with the new letter case.
    w.Add(QStringLiteral("MAIL"), QStringLiteral("eml msg"));
    // Matched ignoring case, Mail keeps its first place but takes the new name and only the new
    // extensions, not merged with the old.
    const QList<CustomTypeFilter> replaced{F("MAIL", {".eml", ".msg"}), F("Receipts", {".pdf", ".receipt"})};
    EXPECT_EQ(Settings::CustomTypeFilters(), replaced);
    EXPECT_EQ(w.prefs.FiltersTable->model()->rowCount(), 2);
    EXPECT_EQ(w.changed, 2);
}

TEST(PreferencesWindow, InvalidFilterWarnsAndKeepsTheFields) {
    Window w;
    struct Case { QString name, extensions; };
    // A name that sanitizes to nothing, extensions that all parse away, and both fields empty.
    for (const Case& c : {Case{"| |", "pdf"}, Case{"Docs", "tar.gz, ..."}, Case{"", ""}}) {
        std::vector<platform::ModalAlert*> seen;
        QString message, informative;
        int style = -1;
        QStringList buttons;
        // Captures the alert's texts, style and buttons, then answers with its first button.
        testsupport::ScopedModalResponder responder([&](QDialog& d) {
            auto& alert = dynamic_cast<platform::ModalAlert&>(d);
            message = alert.MessageText();
            informative = alert.InformativeText();
            style = alert.Style();
            buttons = alert.ButtonTitles();
            return platform::kFirstButtonReturn;
        });
        w.Add(c.name, c.extensions);
        ASSERT_TRUE(testsupport::WaitFor([&] { return !message.isEmpty(); }));
        EXPECT_EQ(message, "Invalid filter");
        EXPECT_EQ(informative, "Enter a name and at least one file extension (e.g. \"pdf, eml\").");
        EXPECT_EQ(style, platform::Warning);
        EXPECT_EQ(buttons, QStringList{"OK"});
        // The fields keep the raw text as typed, not the cleaned form, for the user to correct.
        EXPECT_EQ(w.prefs.NameField->text(), c.name);
        EXPECT_EQ(w.prefs.ExtensionsField->text(), c.extensions);
    }
    // Nothing is stored and no change is announced.
    EXPECT_TRUE(Settings::CustomTypeFilters().isEmpty());
    EXPECT_EQ(w.changed, 0);
}

TEST(PreferencesWindow, DoubleClickLoadsARowAndRemoveDeletesIt) {
    Settings::SetCustomTypeFilters({F("Mail", {".eml", ".msg"}), F("Receipts", {".pdf"})});
    Window w;
    // Nothing selected: neither does anything.
    QTest::mouseClick(w.Button("Remove Selected"), Qt::LeftButton);
    w.prefs.LoadSelectedIntoFields();
    EXPECT_EQ(Settings::CustomTypeFilters().size(), 2);
    EXPECT_TRUE(w.prefs.NameField->text().isEmpty());

    QTableView* table = w.prefs.FiltersTable;
    const QPoint cell = table->visualRect(table->model()->index(0, 1)).center();
    // Click then double-click on the extensions cell of row 0: the double-click loads the row into
    // the fields, extensions without their dots.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell);
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, cell);
    EXPECT_EQ(w.prefs.NameField->text(), "Mail");
    EXPECT_EQ(w.prefs.ExtensionsField->text(), "eml, msg");

    w.Select(1);
    QTest::mouseClick(w.Button("Remove Selected"), Qt::LeftButton);
    // Row 1 is removed, and that one removal brings the one change notification.
    EXPECT_EQ(Settings::CustomTypeFilters(), QList<CustomTypeFilter>{F("Mail", {".eml", ".msg"})});
    EXPECT_EQ(table->model()->rowCount(), 1);
    EXPECT_EQ(w.changed, 1);
    // The fields keep what was loaded.
    EXPECT_EQ(w.prefs.NameField->text(), "Mail");
}

TEST(PreferencesWindow, PresetCheckboxesHideKinds) {
    // A box is ticked for a kind that is shown, so the hidden Videos starts unticked.
    Settings::SetHiddenTypeFilters({FileTypeFilter::Videos});
    Window w;
    ASSERT_EQ(w.prefs.PresetChecks.size(), 9);
    QStringList titles;
    for (QCheckBox* b : w.prefs.PresetChecks) titles.append(b->text());
    EXPECT_EQ(titles, (QStringList{"Folders", "Images", "PDFs", "Videos", "Audio", "Archives", "Apps", "Documents", "Other"}));
    EXPECT_FALSE(w.Check("Videos")->isChecked());
    EXPECT_TRUE(w.Check("Images")->isChecked());
    // Third column, second row.
    EXPECT_EQ(w.Check("Archives")->geometry(), QRect(307, 62 + 24, 139, 20));

    // Unticking hides Images; every toggle announces a filter change, three in all by the end.
    w.Toggle(w.Check("Images"));
    EXPECT_EQ(Settings::HiddenTypeFilters(), (std::set<FileTypeFilter>{FileTypeFilter::Images, FileTypeFilter::Videos}));
    EXPECT_EQ(w.changed, 1);
    w.Toggle(w.Check("Images"));
    w.Toggle(w.Check("Videos"));
    // Ticking both again empties the hidden set.
    EXPECT_TRUE(Settings::HiddenTypeFilters().empty());
    EXPECT_EQ(w.changed, 3);
}

TEST(PreferencesWindow, NotifyCheckboxStoresTheSwitch) {
    Window w;
    QCheckBox* notify = w.Check("Notify me about new releases");
    ASSERT_TRUE(notify);
    // Ticked while reminders are on: the box is the inverse of NoUpdateReminders.
    EXPECT_TRUE(notify->isChecked());
    w.Toggle(notify);
    EXPECT_TRUE(Settings::NoUpdateReminders());
    w.Toggle(notify);
    EXPECT_FALSE(Settings::NoUpdateReminders());
    // The update switch is not a filter change.
    EXPECT_EQ(w.changed, 0);

    Settings::SetNoUpdateReminders(true);
    // A new window reads the stored switch when built.
    Window later;
    EXPECT_FALSE(later.Check("Notify me about new releases")->isChecked());
}

TEST(PreferencesWindow, WindowFrame) {
    Window w;
    EXPECT_EQ(w.prefs.size(), QSize(470, 560));
    EXPECT_EQ(w.prefs.windowTitle(), "Preferences");
    // 20-point margins on each side: 20 + 430 + 20 = 470, the window width.
    EXPECT_EQ(w.prefs.FiltersTable->geometry(), QRect(20, 196, 430, 150));
    EXPECT_EQ(w.prefs.NameField->geometry(), QRect(20, 374, 140, 22));
    EXPECT_EQ(w.prefs.ExtensionsField->geometry(), QRect(172, 374, 278, 22));
    EXPECT_EQ(w.Button("Add / Update")->geometry(), QRect(14, 404, 130, 24));
    EXPECT_EQ(w.Check("Notify me about new releases")->geometry(), QRect(20, 494, 260, 20));
    EXPECT_EQ(w.prefs.FiltersTable->columnWidth(0), 130);
    // 130 + 280 = 410 of the table's 430.
    EXPECT_EQ(w.prefs.FiltersTable->columnWidth(1), 280);
}

} // namespace
