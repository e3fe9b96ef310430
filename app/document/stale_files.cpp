/*
 * Removes at start the temporary files that interrupted saves left beside the settings files, the
 * marks files and both track folders, but only when this process holds the single-instance guard;
 * it logs and answers how many went.
 */
#include "app/document/stale_files.h"

#include "app/document/marks.h"
#include "app/document/settings.h"
#include "base/application.h"
#include "base/log.h"
#include "base/path.h"
#include "util/replace_file.h"

int remove_stale_temporaries_at_start() {
    const os::Application* app = os::Application::instance();
    // Without an application object or the guard nothing is removed and -1 answers, so a second
    // copy never deletes a file the running one writes.
    if (!app || !app->holds_single_instance_guard()) return -1;
    std::vector<std::wstring> targets = {
        Settings::settings_file(),
        Settings::last_file(),
        L"%my_documents%/marks.kmz",
        Marks::track_marks_file(false),
        Marks::track_marks_file(true),
        // An import builds its level files in a folder beside the track.
        L"%app_path%/track/~",
        L"%app_path%/track_bkgr/~",
    };
    int removed = 0;
    for (const std::wstring& target : targets)
        removed += util::remove_stale_temporaries(liba::path_expanded_narrow(target), 0);
    if (removed > 0)
        liba::log_stream() << L"Document: removed " << removed << L" temporary files that interrupted saves left\n";
    return removed;
}
