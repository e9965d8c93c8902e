#include "share/SocialNetAlbumLoading.h"

#include "share/share_session.h"

#include "os/core/log.h"
#include "os/core/percent_escape.h"
#include "os/net/HttpUrlResponse.h"

SocialNetAlbumLoading::SocialNetAlbumLoading(Events events)
    : m_events(std::move(events))
{
}

SocialNetAlbumLoading::~SocialNetAlbumLoading()
{
    // Answers that come after the screen has gone reach nothing.
    if (m_pendingRequest)
        m_pendingRequest->setDelegate(nullptr);
    if (!m_socialnet)
        return;
    m_socialnet->setSessionDelegate(nullptr);
    // A login that ended otherwise (a returning URL) leaves its page up.
    if (auto dialog = m_socialnet->loginDialog(); dialog && dialog->isShowing())
        dialog->dismiss(false);
}

void SocialNetAlbumLoading::start()
{
    m_socialnet = share::makeSocialNetSession(this);
    m_loadingWork = os::beginPendingWork();
    share::startSocialNetLogin(*m_socialnet);
}

void SocialNetAlbumLoading::stop()
{
    m_stopped = true;
    if (m_pendingRequest)
        m_pendingRequest->setDelegate(nullptr);
    m_pendingRequest = nullptr;
    m_loadingWork = nullptr;
}

void SocialNetAlbumLoading::snDidLogin()
{
    if (m_stopped)
        return;
    os::log("socialnet Logged in");
    // The login is the application's one: the share screens find it too.
    share::saveSocialNetLogin(*m_socialnet);
    m_requestMode = RequestMode::AlbumList;
    requestGraph("me/albums");
    m_events.loggedIn();
}

void SocialNetAlbumLoading::snDidNotLogin(bool cancelled)
{
    m_events.notLoggedIn(cancelled);
}

void SocialNetAlbumLoading::requestGraph(const std::string& path)
{
    if (m_pendingRequest)
        m_pendingRequest->setDelegate(nullptr);
    m_answerStatus = 0;
    m_pendingRequest = m_socialnet->requestWithGraphPath(path, this);
}

void SocialNetAlbumLoading::requestDidReceiveResponse(SNRequest& request, const os::HttpUrlResponse& response)
{
    if (&request == m_pendingRequest.get())
        m_answerStatus = response.statusCode();
}

void SocialNetAlbumLoading::requestDidLoad(SNRequest& request, const os::Value& result)
{
    if (m_stopped || &request != m_pendingRequest.get())
        return;
    if (m_answerStatus != 0 && (m_answerStatus < 200 || m_answerStatus > 299)) {
        failed(share::ShareOutcome::ofRequest(share::ShareDestination::WebAlbum, m_answerStatus, nullptr));
        return;
    }
    m_pendingRequest = nullptr;
    if (m_requestMode == RequestMode::AlbumList)
        readAlbumList(result);
    else
        readPhotos(result);
}

void SocialNetAlbumLoading::requestDidFailWithError(SNRequest& request, const os::Error& error)
{
    if (m_stopped || &request != m_pendingRequest.get())
        return;
    os::log("album request failed (status %d): %s", m_answerStatus, error.description().c_str());
    failed(share::ShareOutcome::ofRequest(share::ShareDestination::WebAlbum, m_answerStatus, &error));
}

void SocialNetAlbumLoading::failed(const share::ShareOutcome& outcome)
{
    m_pendingRequest = nullptr;
    m_loadingWork = nullptr;
    m_events.failed(outcome);
}

void SocialNetAlbumLoading::readAlbumList(const os::Value& answer)
{
    if (m_albums.readAlbumList(answer) != SocialNetAlbumTables::ListResult::Read) {
        m_loadingWork = nullptr;
        return;
    }
    m_requestMode = RequestMode::Photos;
    m_requestIndex = -1;
    askNextAlbum();
}

void SocialNetAlbumLoading::readPhotos(const os::Value& answer)
{
    // An answer that is no dictionary gives its album no row.
    if (m_albums.readPhotos(m_requestIndex, answer) == SocialNetAlbumTables::PhotosResult::FirstStored && !m_stopped)
        m_events.albumRead(m_requestIndex);
    askNextAlbum();
}

void SocialNetAlbumLoading::askNextAlbum()
{
    // An album without an id cannot be asked for: it gets no row.
    do
        ++m_requestIndex;
    while (m_requestIndex < m_albums.albumNum() && m_albums.albumId(m_requestIndex).empty());
    if (m_requestIndex >= m_albums.albumNum()) {
        m_loadingWork = nullptr;
        if (!m_stopped)
            m_events.ended();
        return;
    }
    // The id goes into the path escaped, so an answer cannot choose another
    // graph path for the token-carrying request.
    requestGraph(os::addPercentEscapes(m_albums.albumId(m_requestIndex), os::EscapeSet::Unreserved) + "/photos");
}
