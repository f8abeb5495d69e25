/*
 * Weighs a claimed picture size against its file, gives the readers their shared defaults, and
 * serves file bytes through a buffer. Read and Skip drain that buffer and call Fill only once it
 * is empty, since Fill overwrites it from the start. The file's own position therefore runs ahead
 * of what the caller has consumed.
 */
#include "graphicslib/picture_format.h"

#include "graphicslib/graphicsInterface.h"

#include "baselib/file.h"

#include <algorithm>
#include <cstring>

bool picture_detail::SizeFitsFile(int64_t width, int64_t height, int64_t fileBytes)
{
    // The pixels the main block holds at 4 bytes a pixel.
    constexpr int64_t kPixelsOfMainBlock = TGraphicsInterface::kMainBlockBytes / 4;
    // Negative sides count as 0, so two of them cannot multiply into a positive area.
    const int64_t pixels = std::max<int64_t>(width, 0) * std::max<int64_t>(height, 0);
    return pixels <= kPixelsOfMainBlock || pixels <= std::max<int64_t>(fileBytes, 0) * kMaxPixelsPerFileByte;
}

bool TPictureFormat::Write(const wxFileName&, TPictureMEM&, int, int, int, bool)
{
    return false;
}

wxString TPictureFormat::FileName(const TFile& file)
{
    const wxFileName& original = file.GetOriginalPath();
    return (original.IsOk() ? original : file.GetPath()).GetFullPath();
}

void TPictureFormat::ClearPixels(TPictureMEM& picture)
{
    if (picture.GetMemoryData())
        std::memset(picture.GetMemoryData(), 0, static_cast<size_t>(picture.GetMemorySize()));
}

bool TPictureByteReader::Fill()
{
    unsigned long want = sizeof m_buffer;
    // With a limit of 100000, a full first block of 65536 leaves at most 34464 for the next; after
    // that want is 0 and the file is not read.
    if (m_limit >= 0)
        want = static_cast<unsigned long>(std::min<long>(static_cast<long>(want), m_limit - m_delivered));
    const unsigned long got = want > 0 ? m_file.ReadMem(m_buffer, want) : 0;
    m_next = m_buffer;
    m_end = m_buffer + got;
    // Counts bytes buffered, not consumed; Delivered subtracts the unread rest.
    m_delivered += static_cast<long>(got);
    return got > 0;
}

bool TPictureByteReader::Read(void* bytes, size_t count)
{
    unsigned char* out = static_cast<unsigned char*>(bytes);
    while (count > 0)
    {
        if (m_next == m_end && !Fill())
            return false;
        const size_t part = std::min(count, static_cast<size_t>(m_end - m_next));
        std::memcpy(out, m_next, part);
        m_next += part;
        out += part;
        count -= part;
    }
    return true;
}

bool TPictureByteReader::Skip(size_t count)
{
    // Passes through the buffer instead of seeking, which keeps the limit and Delivered right.
    while (count > 0)
    {
        if (m_next == m_end && !Fill())
            return false;
        const size_t part = std::min(count, static_cast<size_t>(m_end - m_next));
        m_next += part;
        count -= part;
    }
    return true;
}
