#pragma once
// The program's own commands for a headless script (--script FILE), beside
// the platform's:
//   command ID            the main form runs the command id (as a menu would)
//   wait-fixes N [S]      waits, in real time, until N more GPS fixes were heard
//                         (at most S seconds, default 30; a script error else)
//   wait-quiet S          waits, in real time, until no fix came for S seconds
//                         (the receiver went silent; at most a minute)
//   serve [S]             keeps running in real time until the program is
//                         asked to close (at most S seconds, default 60)
//   wait-visible NAME [S] waits, in real time, until the named control of the
//                         form running now shows (a scan's Scan button once
//                         the scan ended; at most S seconds, default 30; a
//                         script error else)
//   tap-control NAME      taps the middle of the named control of the form
//                         running now (a dialog's button)
//   zoom-in [N]           the map panel's zoom-in button, N times
//   print                 the fixes heard, the panel shown, the tracks, the
//                         follow setting, the map view, the current track's
//                         level-0 records, the number of marks, whether a
//                         destination is set, the GPS driver's state, the
//                         state the map's GPS light shows, the satellites in
//                         view, and the form running over the main form
// While wait-fixes, wait-quiet, wait-visible and serve run, the program's clock (virtual
// when headless) follows real time, so its timers and the recording's flush
// come due as they would on a device; the script's later steps move on with it.
#include <memory>

class FormMain;

class ScriptCommands {
public:
    // Adds the commands to the headless backend's script; they reach form
    // while this lives.
    explicit ScriptCommands(FormMain& form);
    // The program ends: a close handed over before the script's last steps
    // ran leaves them pending, and from now on they find no form and do
    // nothing.
    ~ScriptCommands();
    ScriptCommands(const ScriptCommands&) = delete;
    ScriptCommands& operator=(const ScriptCommands&) = delete;

private:
    // Shared with every command added: the form, or null once this is gone.
    std::shared_ptr<FormMain*> form_;
};
