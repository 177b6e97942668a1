/*
 * Names the calling thread through pthread_setname_np; null is ignored and longer names are cut to
 * 15 characters.
 */
#include "core/ThreadName.h"

#include <pthread.h>

#include <cstring>

namespace duvo
{

void ThreadName::setForThisThread(char const* name) noexcept
{
    if (name == nullptr)
        return;
    char shortName[16] = {};
    std::strncpy(shortName, name, sizeof(shortName) - 1);
    pthread_setname_np(pthread_self(), shortName);
}

} // namespace duvo
