#include "Services/FileScannerService.h"

#include <QLocale>

namespace {
QLocale Ungrouped() {
    QLocale locale;
    locale.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
    return locale;
}

// Qt has no accessor for the time separator; it is whatever the locale's short time
// format puts between its hour and minute fields ("H.mm" in Finnish).
QString TimeSeparator(const QLocale& locale) {
    const QString format = locale.timeFormat(QLocale::ShortFormat);
    qsizetype i = 0;
    while (i < format.size() && format[i] != u'h' && format[i] != u'H') ++i;
    while (i < format.size() && (format[i] == u'h' || format[i] == u'H')) ++i;
    QString separator;
    for (; i < format.size() && format[i] != u'm'; ++i)
        if (format[i] != u'\'') separator += format[i];
    return separator.isEmpty() || i == format.size() ? QStringLiteral(":") : separator;
}
} // namespace

QString FileScannerService::FormatSize(int64_t bytes) {
    constexpr int64_t KB = 1024, MB = 1024 * KB, GB = 1024 * MB;
    const QLocale locale = Ungrouped();
    // GB is the largest unit: 2 TiB reads "2048.0 GB".
    if (bytes >= GB) return locale.toString(double(bytes) / double(GB), 'f', 1) + QStringLiteral(" GB");
    if (bytes >= MB) return locale.toString(double(bytes) / double(MB), 'f', 1) + QStringLiteral(" MB");
    if (bytes >= KB) return locale.toString(double(bytes) / double(KB), 'f', 1) + QStringLiteral(" KB");
    return locale.toString(qlonglong(bytes)) + QStringLiteral(" B");
}

QString FileScannerService::FormatDate(const QDateTime& t) { return FormatDate(t, QDateTime::currentDateTime()); }

QString FileScannerService::FormatDate(const QDateTime& tIn, const QDateTime& nowIn) {
    const QDateTime t = tIn.toLocalTime();
    const QDate today = nowIn.toLocalTime().date();
    const QLocale locale;
    // Quoted so a separator that is itself a pattern letter stays literal.
    const QString time = QStringLiteral("HH'") + TimeSeparator(locale) + QStringLiteral("'mm");
    if (t.date() == today) return QStringLiteral("Today ") + locale.toString(t, time);
    // The previous calendar date, also after a day of 23 or 25 hours.
    if (t.date() == today.addDays(-1)) return QStringLiteral("Yesterday ") + locale.toString(t, time);
    if (t.date().year() == today.year()) return locale.toString(t, QStringLiteral("MMM d, ") + time);
    return locale.toString(t, QStringLiteral("MMM d, yyyy"));
}
