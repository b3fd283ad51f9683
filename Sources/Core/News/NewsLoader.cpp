#include "Core/News/NewsLoader.h"

#include "Core/News/NewsSession.h"

namespace tavrin::core {

std::unique_ptr<NewsSession> NewsLoader::makeSession()
{
    auto session = std::make_unique<NewsSession>();
    session->idleTimeout = std::chrono::milliseconds(5000);
    session->resourceTimeout = std::chrono::milliseconds(20000);
    session->redirectGuard = &NewsRedirectGuard::allows;
    return session;
}

} // namespace tavrin::core
