/*
 * Compares the version named in a manifest, fetched over HTTP, with the running build's version,
 * and calls the registered handlers when the manifest's version is newer. A Source pairs the fetch
 * function with the current version text; manual checks hold their own reference to it and to a
 * snapshot of the handlers. Start runs one long-lived thread that checks, then waits
 * kCheckInterval or until Dispose cancels it. CheckNow starts a separate thread for each call. The
 * manifest is a JSON object whose "version" is two to four dot-separated non-negative integers,
 * with an optional "url".
 */
#include "Services/UpdateService.h"

#include "Services/Settings.h"
#include "UI/Alert.h"
#include "platform/Log.h"
#include "platform/Network.h"
#include "platform/Timing.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QLocale>
#include <QStringList>
#include <exception>
#include <limits>

namespace {

using Version = UpdateService::Version;
using VersionInfo = std::pair<std::optional<Version>, std::optional<QString>>;

bool IsNumberSpace(QChar c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

// Accepts optional surrounding white space and one leading '+', then decimal digits only. " +12 "
// gives 12, while "-1", "1a", "" and anything above INT_MAX give nullopt.
std::optional<int> ParseComponent(QStringView text) {
    qsizetype b = 0, e = text.size();
    while (b < e && IsNumberSpace(text[b])) ++b;
    while (e > b && IsNumberSpace(text[e - 1])) --e;
    if (b < e && text[b] == u'+') ++b;
    if (b == e) return std::nullopt;
    qint64 value = 0;
    for (qsizetype i = b; i < e; ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9') return std::nullopt;
        value = value * 10 + (c - u'0');
        // The check runs after each digit, so the 64-bit running value is caught before it can
        // overflow.
        if (value > std::numeric_limits<int>::max()) return std::nullopt;
    }
    return int(value);
}

// The text form of a JSON member: strings as they are, numbers as written shortest.
std::optional<QString> MemberText(const QJsonObject& object, const QString& name) {
    const QJsonValue v = object.value(name);
    switch (v.type()) {
    case QJsonValue::Undefined: return std::nullopt;
    case QJsonValue::String: return v.toString();
    case QJsonValue::Double: return QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
    case QJsonValue::Bool: return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    // A null member gives an empty string rather than nullopt; ParseVersion then rejects it.
    case QJsonValue::Null: return QString();
    default: return QString::fromUtf8(v.isObject() ? QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact)
                                                   : QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
    }
}

// QJsonDocument keeps numbers as doubles, so "version": 1.10 would read back as 1.1; the
// member's written text is taken from the body instead. Walks the top-level object only
// (the last member of a name wins, as in QJsonObject); nullopt when the body is not such
// an object or the member is not a number.
std::optional<QString> RawNumberMember(const QByteArray& body, const QString& name) {
    qsizetype i = 0;
    const auto skipSpace = [&] { while (i < body.size() && QByteArrayView(" \t\r\n").contains(body[i])) ++i; };
    const auto skipString = [&]() -> bool {  // at the opening quote
        for (++i; i < body.size(); ++i) {
            if (body[i] == '\\') ++i;
            else if (body[i] == '"') { ++i; return true; }
        }
        return false;
    };
    // Passes over strings and nested brackets and leaves i at the comma or closing brace that ends
    // the value at depth zero. For "1.10 }" the token is "1.10 ", which is trimmed below.
    const auto skipValue = [&]() -> bool {
        int depth = 0;
        do {
            if (i >= body.size()) return false;
            const char c = body[i];
            if (c == '"') { if (!skipString()) return false; continue; }
            if (c == '{' || c == '[') ++depth;
            else if (c == '}' || c == ']') { if (--depth < 0) return false; }
            else if (depth == 0 && c == ',') return true;
            ++i;
        } while (depth > 0 || (i < body.size() && body[i] != ',' && body[i] != '}'));
        return true;
    };
    std::optional<QString> found;
    skipSpace();
    if (i >= body.size() || body[i] != '{') return std::nullopt;
    ++i;
    for (;;) {
        skipSpace();
        if (i >= body.size() || body[i] != '"') return found;
        const qsizetype keyStart = i;
        if (!skipString()) return std::nullopt;
        // The key as JSON decodes it, escapes included.
        const QJsonDocument key = QJsonDocument::fromJson("[" + body.mid(keyStart, i - keyStart) + "]");
        skipSpace();
        if (i >= body.size() || body[i] != ':') return std::nullopt;
        ++i;
        skipSpace();
        const qsizetype valueStart = i;
        if (!skipValue()) return std::nullopt;
        if (key.isArray() && key.array().at(0).toString() == name) {
            const QByteArray token = body.mid(valueStart, i - valueStart).trimmed();
            // A token that starts with '-' or a digit counts as a number. A later member of the
            // same name that is not a number resets the result to nullopt, which matches the value
            // QJsonObject keeps.
            const bool number = !token.isEmpty() && (token[0] == '-' || (token[0] >= '0' && token[0] <= '9'));
            found = number ? std::optional<QString>(QString::fromLatin1(token)) : std::nullopt;
        }
        skipSpace();
        if (i < body.size() && body[i] == ',') ++i;
    }
}

// Passes the manifest URL, the request timeout, the size cap and the stop token to the platform
// request.
std::optional<QByteArray> FetchManifest(std::stop_token token) {
    return platform::HttpGet(UpdateService::ManifestUrl(), platform::timing::Duration(UpdateService::kRequestTimeout),
                             UpdateService::kMaxManifestBytes, token);
}

} // namespace

QString UpdateService::Version::ToString() const {
    // Example: {1, 10, -1, -1} reads "1.10" and {1, 2, 3, -1} reads "1.2.3"; a Revision is written
    // only after a Build.
    QString s = QStringLiteral("%1.%2").arg(Major).arg(Minor);
    if (Build >= 0) s += QStringLiteral(".%1").arg(Build);
    if (Build >= 0 && Revision >= 0) s += QStringLiteral(".%1").arg(Revision);
    return s;
}

std::optional<UpdateService::Version> UpdateService::ParseVersion(QStringView text) {
    const QList<QStringView> parts = text.split(u'.');
    // Two to four parts are needed, so "1" and "1.2.3.4.5" fail. A missing Build and Revision stay
    // -1, so "2.0" gives {2, 0, -1, -1}. An empty part, as in "1..2", fails in ParseComponent.
    if (parts.size() < 2 || parts.size() > 4) return std::nullopt;
    int values[4] = {0, 0, -1, -1};
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const auto v = ParseComponent(parts[i]);
        if (!v) return std::nullopt;
        values[i] = *v;
    }
    return Version{values[0], values[1], values[2], values[3]};
}

void UpdateService::Notification::Add(std::function<void()> handler) {
    // Empty handlers are dropped, so a snapshot never calls an empty function.
    if (!handler) return;
    std::lock_guard lock(mutex_);
    // Replaced as a whole, so a check holding the old list is not disturbed.
    auto next = std::make_shared<std::vector<std::function<void()>>>(*handlers_);
    next->push_back(std::move(handler));
    handlers_ = std::move(next);
}

std::function<void()> UpdateService::Notification::Snapshot() const {
    std::lock_guard lock(mutex_);
    // The lambda keeps alive the list it captured; handlers added later are not called by it.
    return [handlers = handlers_] {
        for (const auto& h : *handlers) h();
    };
}

UpdateService::UpdateService() : UpdateService(&FetchManifest, QStringLiteral(CORVALUME_VERSION)) {}

UpdateService::UpdateService(FetchFunction fetch, QString currentVersionText)
    : source_(std::make_shared<const Source>(Source{std::move(fetch), std::move(currentVersionText)})) {}

UpdateService::~UpdateService() {
    Dispose();
    if (loop_.joinable()) loop_.join();
    // Manual checks still waiting for an answer are stopped and joined by their threads.
    manual_.clear();
}

void UpdateService::Dispose() {
    Cancellation.Cancel();
    { std::lock_guard lock(waitMutex_); }
    wait_.notify_all();
}

QUrl UpdateService::ManifestUrl() { return QUrl(QString::fromLatin1(kWebSite) + QStringLiteral("/latest-version/latest-version.json")); }
QUrl UpdateService::DownloadPageUrl() { return QUrl(QString::fromLatin1(kWebSite) + QStringLiteral("/latest-version")); }

void UpdateService::Start() {
    // Once the loop has been started, later calls return at once.
    if (loop_.joinable()) return;
    if (Settings::NoUpdateReminders()) return;
    // A postponement that does not parse is ignored; one in the future holds for this run.
    if (const auto until = Settings::NextTimeToCheckUpdatesTime(); until && *until > QDateTime::currentDateTime()) return;
    if (Cancellation.IsCancelled()) return;
    // A thread of its own: the loop sleeps for a day between checks and must not hold a
    // slot of a bounded pool.
    loop_ = std::thread([this, token = Cancellation.Token()] { BackgroundLoop(token); });
}

void UpdateService::BackgroundLoop(std::stop_token token) {
    while (!token.stop_requested()) {
        // The loop checks first and then sleeps, so the first check runs as soon as Start is
        // called.
        CheckAsync(NewVersionAvailable.Snapshot(), false, token);
        std::unique_lock lock(waitMutex_);
        // The predicate is always false, so the wait ends only when kCheckInterval has passed or a
        // stop is requested.
        wait_.wait_for(lock, token, platform::timing::Duration(kCheckInterval), [] { return false; });
    }
}

void UpdateService::CheckNow() {
    // A check waits up to kRequestTimeout for the network. On a bounded pool a few checks
    // with no answer would take every thread that file work needs, so each has its own.
    manual_.remove_if([](const ManualCheck& c) { return c.done->load(); });
    auto done = std::make_shared<std::atomic<bool>>(false);
    // The thread captures the shared Source and a snapshot of the handlers rather than this, and
    // receives the jthread's own stop token.
    auto check = [done, source = source_, callback = NewVersionAvailable.Snapshot()](std::stop_token stop) {
        UpdateService::Check(*source, callback, true, stop);
        done->store(true);
    };
    manual_.push_back({done, std::jthread(std::move(check))});
}

void UpdateService::CheckAsync(const std::function<void()>& callback, bool manual, std::stop_token token) const {
    Check(*source_, callback, manual, token);
}

std::pair<std::optional<UpdateService::Version>, std::optional<QString>>
UpdateService::FetchVersionInfoAsync(std::stop_token token) const {
    return Fetch(*source_, token);
}

std::optional<UpdateService::Version> UpdateService::GetCurrentVersion() const {
    return ParseVersion(source_->currentVersionText);
}

std::pair<std::optional<UpdateService::Version>, std::optional<QString>> UpdateService::ParseManifest(const QByteArray& body) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) return {};
    const QJsonObject object = doc.object();
    std::optional<QString> versionText = MemberText(object, QStringLiteral("version"));
    if (!versionText) return {};
    if (object.value(QStringLiteral("version")).isDouble())
        if (auto raw = RawNumberMember(body, QStringLiteral("version"))) versionText = std::move(raw);
    const std::optional<Version> version = ParseVersion(*versionText);
    if (!version) return {};
    // The url is optional and does not affect whether the version is reported.
    return {version, MemberText(object, QStringLiteral("url"))};
}

VersionInfo UpdateService::Fetch(const Source& source, std::stop_token token) {
    // No fetch function, a failed fetch and an empty body all give an empty pair.
    const std::optional<QByteArray> body = source.fetch ? source.fetch(token) : std::nullopt;
    if (!body || body->isEmpty()) return {};
    return ParseManifest(*body);
}

void UpdateService::Check(const Source& source, const std::function<void()>& callback, bool manual,
                          std::stop_token token) {
    try {
        const std::optional<Version> current = ParseVersion(source.currentVersionText);
        const auto [remote, url] = Fetch(source, token);
        // If either version does not parse, the check ends silently, even a manual one.
        if (!remote || !current) return;
        // When the remote version is newer, by Version's ordering, the handlers are called and the
        // alert is never shown.
        if (*current < *remote) {
            if (callback) callback();
            return;
        }
        // Only manual checks confirm that the build is current; background checks stay silent.
        if (!manual) return;
        Alert alert;
        alert.MessageText = QStringLiteral("Corvalume is up to date");
        alert.InformativeText = QStringLiteral("You are using the latest version");
        alert.ButtonTitle = QStringLiteral("OK");
        alert.Style = platform::Informational;
        alert.Run();
    } catch (const std::exception& e) {
        platform::Log(QStringLiteral("Update check failed: %1").arg(QString::fromUtf8(e.what())));
    } catch (...) {
        platform::Log(QStringLiteral("Update check failed"));
    }
}
