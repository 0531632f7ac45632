#include "import/dwf/w2d/builder/W2dEntityAppender.h"

#include "kernel/db/entities/PvDbEntity.h"
#include "kernel/runtime/PvError.h"

W2dEntityAppender::W2dEntityAppender(Append append) : m_append(std::move(append))
{
    m_batch.reserve(kBatchSize);
    m_thread = std::thread([this] { run(); });
}

W2dEntityAppender::~W2dEntityAppender()
{
    sendBatch();
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

void W2dEntityAppender::handOver(Entry entry)
{
    m_batch.push_back(std::move(entry));
    if (m_batch.size() == kBatchSize)
        sendBatch();
}

void W2dEntityAppender::sendBatch()
{
    if (m_batch.empty())
        return;
    std::vector<Entry> batch;
    batch.reserve(kBatchSize);
    std::swap(batch, m_batch);
    {
        const std::lock_guard lock(m_mutex);
        m_queue.push_back(std::move(batch));
    }
    m_changed.notify_all();
}

std::vector<W2dEntityAppender::Refusal> W2dEntityAppender::settle()
{
    sendBatch();
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [&] { return m_queue.empty() && !m_busy; });
    if (m_failure)
        std::rethrow_exception(std::exchange(m_failure, {}));
    return std::exchange(m_refusals, {});
}

void W2dEntityAppender::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [&] { return !m_queue.empty() || m_stopping; });
        if (m_queue.empty())
            return;
        std::vector<std::vector<Entry>> batches = std::exchange(m_queue, {});
        m_busy = true;
        std::exception_ptr failure = m_failure;
        lock.unlock();
        std::vector<Refusal> refusals;
        for (std::vector<Entry>& batch : batches) {
            for (Entry& entry : batch) {
                if (!failure) {
                    try {
                        m_append(entry);
                    } catch (const PvError& error) {
                        refusals.push_back({entry.offset, error.description()});
                    } catch (...) {
                        failure = std::current_exception();
                    }
                }
                // The last reference closes the entity here, on the thread that touches the database.
                entry.entity.reset();
            }
        }
        lock.lock();
        m_busy = false;
        for (Refusal& refusal : refusals)
            m_refusals.push_back(std::move(refusal));
        if (failure && !m_failure)
            m_failure = failure;
        if (m_queue.empty())
            m_changed.notify_all();
    }
}
