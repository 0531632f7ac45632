/// The system's thread pool for tests that regenerate on several threads: loaded with a count of threads and handed
/// to the graphics system's threading services, then taken down again in the opposite order. The runtime must be
/// initialized around both.
#pragma once

void startRegenThreadPool(int threads);
void stopRegenThreadPool();
