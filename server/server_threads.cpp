/*
 * Defines each thread's pointer to its render context, null at first.
 */
#include "server_threads.h"

namespace quiltmark {

thread_local TRenderContext* TConnectionRenderContext::Current = nullptr;

}  // namespace quiltmark
