// A fixed block of memory holding one whole file or container entry.
//
// The block is allocated once with the exact size asked for and never grows;
// a consumer may take the block over (DetachBuffer).
#pragma once

// A fixed block holding one file or container entry read into memory.
class TMemoryFile
{
public:
    // The largest block Reserve accepts (one byte less than 15 MiB).
    static constexpr long kMaxSize = 0xEFFFFF;

    TMemoryFile() = default;
    ~TMemoryFile();
    TMemoryFile(const TMemoryFile&) = delete;
    TMemoryFile& operator=(const TMemoryFile&) = delete;

    // Makes the memory file hold a block of at least n bytes: an existing
    // block that is large enough stays; otherwise a block of exactly n bytes
    // (content undefined) replaces it. False, leaving no block, when n is
    // negative or above `limit`, or the block cannot be allocated. Readers
    // of large files (the sound manager) pass a limit of their own.
    bool Reserve(long n, long limit = kMaxSize);
    // The block; logs an error and answers null when there is none.
    char* GetBuffer();
    long GetSize() const { return m_size; }
    // Forgets the block without freeing it (whoever took it through
    // GetBuffer owns it now).
    void DetachBuffer();
    void ReleaseMemory();

private:
    char* m_block = nullptr;
    long m_size = 0;
};
