/*
 * Sends each storage message to the base log stream and, when a non-empty hook has been set, to
 * that hook too.
 */
#include "gps/storage_log.h"

#include "base/log.h"

namespace gps {

namespace {
std::function<void(const std::wstring&)>& hook()
{
    static std::function<void(const std::wstring&)> h;
    return h;
}
}  // namespace

void set_storage_log_hook(std::function<void(const std::wstring&)> h)
{
    hook() = std::move(h);
}

void storage_log(const std::wstring& text)
{
    liba::log_stream() << text;
    if (hook())
        hook()(text);
}

}  // namespace gps
