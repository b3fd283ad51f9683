#pragma once
// "-QVQuietProbe": tells whether an automated run stays quiet. It opens one
// document, reports two errors, writes what it saw to the demonstration report
// (QV_DEMO_REPORT) and quits.
//
// Thread safety: main thread only.
#include <QStringList>

namespace tavrin::app {

class AppServices;

namespace QuietProbe {
/// Starts the probe on the event loop when the arguments hold "-QVQuietProbe".
/// True when it was started.
bool startIfRequested(AppServices& services, const QStringList& arguments);
} // namespace QuietProbe

} // namespace tavrin::app
