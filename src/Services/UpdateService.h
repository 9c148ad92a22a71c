#pragma once
// Finds out whether a newer release was published: reads the version manifest from the
// web site, compares it with the running version and raises NewVersionAvailable when the
// published one is newer. Checks run at launch and then every 24 hours unless switched
// off or postponed, and on demand from the menu.
#include "platform/Dispatch.h"

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <atomic>
#include <condition_variable>
#include <list>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>
#include <utility>
#include <vector>

class UpdateService {
public:
    // major.minor[.build[.revision]]; an absent component (-1) ranks below every present
    // one, so 1.2 is older than 1.2.0.
    struct Version {
        int Major = 0;
        int Minor = 0;
        int Build = -1;
        int Revision = -1;
        auto operator<=>(const Version&) const = default;
        QString ToString() const;
    };
    // Two to four dot-separated decimal components, each a 32-bit non-negative integer
    // that may carry surrounding white space and a leading "+".
    static std::optional<Version> ParseVersion(QStringView text);

    // Handlers added here all run, in the order added, on the thread that ran the check.
    class Notification {
    public:
        void Add(std::function<void()> handler);
        // The handlers as they are now, as one callable.
        std::function<void()> Snapshot() const;
    private:
        mutable std::mutex mutex_;
        std::shared_ptr<const std::vector<std::function<void()>>> handlers_ =
            std::make_shared<const std::vector<std::function<void()>>>();
    };

    // The manifest body, or nullopt when the request failed.
    using FetchFunction = std::function<std::optional<QByteArray>(std::stop_token)>;

    // Checks the real manifest for the running version.
    UpdateService();
    // Tests: another source of manifests and another running version.
    UpdateService(FetchFunction fetch, QString currentVersionText);
    ~UpdateService();
    UpdateService(const UpdateService&) = delete;
    UpdateService& operator=(const UpdateService&) = delete;

    platform::CancellationSource Cancellation;
    Notification NewVersionAvailable;

    // Main thread, at the end of launch: starts the daily loop unless checks are switched
    // off or postponed beyond now. Both settings are read only here.
    void Start();
    // The menu's check: reports "up to date" too; ignores the switch and the postponement.
    // Runs on a thread of its own, stopped only when the service goes.
    void CheckNow();
    void Dispose();
    // True once Start() has started the daily loop.
    bool IsCheckingAutomatically() const { return loop_.joinable(); }

    // One check on the calling thread. callback runs there when a newer version is found;
    // a manual check that finds the running version current says so in an alert.
    void CheckAsync(const std::function<void()>& callback, bool manual, std::stop_token token = {}) const;
    std::pair<std::optional<Version>, std::optional<QString>> FetchVersionInfoAsync(std::stop_token token = {}) const;
    std::optional<Version> GetCurrentVersion() const;
    // The manifest's (version, url) members; (none, none) unless it is a JSON object with
    // a valid "version".
    static std::pair<std::optional<Version>, std::optional<QString>> ParseManifest(const QByteArray& body);

    static constexpr const char* kWebSite = "https://corvalume.app";
    static QUrl ManifestUrl();
    static QUrl DownloadPageUrl();
    static constexpr double kRequestTimeout = 10.0;
    // A manifest is a few dozen bytes; a longer answer is not one and is not read on.
    static constexpr qint64 kMaxManifestBytes = 64 * 1024;
    static constexpr double kCheckInterval = 24 * 60 * 60.0;

private:
    void BackgroundLoop(std::stop_token token);

    // What a check needs, shared with manual checks still running on the pool.
    struct Source {
        FetchFunction fetch;
        QString currentVersionText;
    };
    static std::pair<std::optional<Version>, std::optional<QString>> Fetch(const Source& source, std::stop_token token);
    static void Check(const Source& source, const std::function<void()>& callback, bool manual, std::stop_token token);
    std::shared_ptr<const Source> source_;
    std::mutex waitMutex_;
    std::condition_variable_any wait_;
    std::thread loop_;
    // Manual checks still running, each with the flag it sets when done. Main thread only.
    struct ManualCheck {
        std::shared_ptr<std::atomic<bool>> done;
        std::jthread thread;
    };
    std::list<ManualCheck> manual_;
};
