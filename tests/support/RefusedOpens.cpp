#include "tests/support/RefusedOpens.h"

#include <array>
#include <cstdint>

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/fanotify.h>
#include <unistd.h>

RefusedOpens::RefusedOpens(const std::filesystem::path& file, int allowedOpens) : m_allowed(allowedOpens)
{
    m_events = fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC, O_RDONLY | O_CLOEXEC);
    if (m_events < 0)
        return;
    m_stop = eventfd(0, EFD_CLOEXEC);
    if (m_stop < 0 || fanotify_mark(m_events, FAN_MARK_ADD, FAN_OPEN_PERM, AT_FDCWD, file.c_str()) != 0) {
        close(m_events);
        m_events = -1;
        return;
    }
    m_answerer = std::thread([this] { answer(); });
}

RefusedOpens::~RefusedOpens()
{
    if (m_answerer.joinable()) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = write(m_stop, &one, sizeof one);
        m_answerer.join();
    }
    if (m_events >= 0)
        close(m_events);
    if (m_stop >= 0)
        close(m_stop);
}

/// Each open waits for its answer, which comes from this thread: the one that opens cannot answer for itself.
void RefusedOpens::answer()
{
    std::array<pollfd, 2> waits{{{m_events, POLLIN, 0}, {m_stop, POLLIN, 0}}};
    alignas(fanotify_event_metadata) char buffer[4096];
    while (poll(waits.data(), waits.size(), -1) > 0 && (waits[1].revents & POLLIN) == 0) {
        const ssize_t length = read(m_events, buffer, sizeof buffer);
        if (length <= 0)
            continue;
        auto* event = reinterpret_cast<fanotify_event_metadata*>(buffer);
        for (ssize_t left = length; FAN_EVENT_OK(event, left); event = FAN_EVENT_NEXT(event, left)) {
            ++m_opens;
            const bool allows = m_allowed.fetch_sub(1) > 0;
            if (!allows)
                ++m_refused;
            const fanotify_response response{event->fd, static_cast<std::uint32_t>(allows ? FAN_ALLOW : FAN_DENY)};
            [[maybe_unused]] const ssize_t written = write(m_events, &response, sizeof response);
            if (event->fd >= 0)
                close(event->fd);
        }
    }
}
