/*
 * Holds one heap block whose pointer and size change together; a null pointer means no block,
 * which Reserve, GetBuffer and the destructor rely on.
 */
#include "baselib/memfile.h"

#include "baselib/log.h"

#include <new>

TMemoryFile::~TMemoryFile()
{
    delete[] m_block;
}

bool TMemoryFile::Reserve(long n, long limit)
{
    if (m_block && m_size >= n)
        return true;
    // Freed before the new allocation, so the two blocks never coexist and a failure below leaves
    // none.
    ReleaseMemory();
    if (n < 0 || n > limit)
        return false;
    m_block = new (std::nothrow) char[static_cast<size_t>(n)];
    if (!m_block)
        return false;
    m_size = n;
    return true;
}

char* TMemoryFile::GetBuffer()
{
    if (!m_block)
        QLOG_ERROR("Accessing buffer of memory file but buffer does not exist");
    return m_block;
}

void TMemoryFile::DetachBuffer()
{
    m_block = nullptr;
    m_size = 0;
}

void TMemoryFile::ReleaseMemory()
{
    delete[] m_block;
    m_block = nullptr;
    m_size = 0;
}
