#pragma once
// Keeps the program running after a crash or a hang. The process the user
// (or the autostart entry) starts becomes a small supervisor: it starts the
// program itself as its child and starts it again when the child dies of a
// signal it did not ask for (SIGSEGV, SIGABRT, SIGKILL ...) or stops
// answering: the child's main thread beats once a second over a socket, and
// a child silent for too long is ended (SIGTERM, then SIGKILL) and started
// again. A normal end, SIGTERM, SIGINT or SIGHUP ends the supervisor too,
// with the child's exit code. Signals that stop the program are passed on to
// the child; killing the supervisor kills the child. It never gives up: the
// wait between starts grows from 2 s to a minute while the starts keep
// failing soon after starting.
//
// Times, in milliseconds, that tests shorten through the environment:
//   KURUTEN_RESTART_DELAY_MS       first wait before a start again (2000)
//   KURUTEN_RESTART_DELAY_MAX_MS   longest wait (60000)
//   KURUTEN_HEARTBEAT_START_MS     silence allowed before the first beat (300000)
//   KURUTEN_HEARTBEAT_TIMEOUT_MS   silence allowed after it (20000)
//   KURUTEN_HEARTBEAT_KILL_MS      from SIGTERM to SIGKILL (5000)
#include <QString>

class QObject;

namespace Supervisor {
// Runs the supervisor when this process is to be one and returns the exit
// code it ends with; -1 when this process is the program itself (the
// child, or KURUTEN_NO_SUPERVISOR=1, or no process could be started).
int Run(int argc, char** argv);
// In a child started again: what ended the last one ("signal 11", or
// "hang 20" for one silent for 20 s); empty otherwise.
QString RestartReason();
// How many starts in a row ended soon after starting before this one.
int RestartsInARow();
// In the child: beats from owner's thread (the main thread) once a second
// while its event loop runs. Without a supervisor it does nothing.
void StartHeartbeat(QObject* owner);
// In the child: no more beats, and the supervisor stops waiting for them
// (a task without an event loop, or the program on its way out).
void StopHeartbeat();
}
