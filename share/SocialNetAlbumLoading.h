#pragma once

// What the album picker loads: it logs in to the social network (its own
// session, every time, also with a saved token), asks for the album list
// ("me/albums") and then for each album's photos ("<id>/photos", first page
// only), one album after the other, and keeps them in its tables. It tells
// its owner of each album that gets a row, of the end and of a failure.
//
// Once stopped, every later answer is dropped, and when it goes its
// pending request is cut off from it. Main thread only.

#include "share/ShareOutcome.h"
#include "share/SocialNetAlbumTables.h"

#include "clients/social/SocialNet.h"
#include "os/core/pending_work.h"

#include <functional>
#include <memory>
#include <string>

class SocialNetAlbumLoading : public SNSessionDelegate, public SNRequestDelegate {
public:
    struct Events {
        // Logged in: the album list is asked for.
        std::function<void()> loggedIn;
        // The login failed or was cancelled.
        std::function<void(bool cancelled)> notLoggedIn;
        // The album at this index has a photo: it gets a row.
        std::function<void(int album)> albumRead;
        // Every album was asked for.
        std::function<void()> ended;
        // A request failed: loading stops; the rows built so far stay.
        std::function<void(const share::ShareOutcome& outcome)> failed;
    };

    explicit SocialNetAlbumLoading(Events events);
    ~SocialNetAlbumLoading() override;
    SocialNetAlbumLoading(const SocialNetAlbumLoading&) = delete;
    SocialNetAlbumLoading& operator=(const SocialNetAlbumLoading&) = delete;

    // Makes the session and logs in; held as pending work until loading ends.
    void start();
    // Nothing loads or changes any more.
    void stop();

    enum class RequestMode { AlbumList = 0, Photos = 1 };
    RequestMode requestMode() const { return m_requestMode; }
    int requestIndex() const { return m_requestIndex; }
    bool stopped() const { return m_stopped; }
    // Whether the album list or a photo request is under way.
    bool isLoading() const { return m_pendingRequest != nullptr; }
    const SocialNetAlbumTables& albums() const { return m_albums; }
    const std::shared_ptr<SocialNet>& socialnet() const { return m_socialnet; }

    // Session and request callbacks.
    void snDidLogin() override;
    void snDidNotLogin(bool cancelled) override;
    void requestDidReceiveResponse(SNRequest& request, const os::HttpUrlResponse& response) override;
    void requestDidLoad(SNRequest& request, const os::Value& result) override;
    void requestDidFailWithError(SNRequest& request, const os::Error& error) override;

private:
    void requestGraph(const std::string& path);
    void readAlbumList(const os::Value& answer);
    void readPhotos(const os::Value& answer);
    void askNextAlbum();
    void failed(const share::ShareOutcome& outcome);

    Events m_events;
    std::shared_ptr<SocialNet> m_socialnet;
    SocialNetAlbumTables m_albums;
    RequestMode m_requestMode = RequestMode::AlbumList;
    int m_requestIndex = 0;
    bool m_stopped = false;
    std::shared_ptr<SNRequest> m_pendingRequest;
    // The status of the pending request's answer (0 before one came).
    int m_answerStatus = 0;
    // Held from the login until the loading ends, so that whoever drives the
    // application can wait for it (os::PendingWork).
    std::shared_ptr<os::PendingWork> m_loadingWork;
};
