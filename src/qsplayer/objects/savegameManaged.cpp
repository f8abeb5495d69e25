// Savegame and bookmark slots: the folder, the listing, the names, the file
// writer and the slot's picture and name for the savegame menu.
#include "qsplayer/objects/savegameManaged.h"

#include "baselib/charholder.h"
#include "baselib/composedfile.h"
#include "baselib/composedfileManager.h"
#include "baselib/geometry.h"
#include "baselib/keys.h"
#include "baselib/log.h"
#include "baselib/membuf.h"
#include "baselib/utils.h"
#include "graphicslib/graphicsGlobals.h"
#include "graphicslib/graphicsInterface.h"
#include "mmedialib/steam_sdk/steamSDK.h"
#include "qscommon/fontManager.h"
#include "qsplayer/control/gameControl.h"
#include "qsplayer/main/mainSDL.h"
#include "qsplayer/main/platformPaths.h"
#include "qstables/fieldNumbers.h"
#include "qstables/quorvellanGame.h"
#include "qstables/scene.h"

#include <webp/encode.h>

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

namespace
{

constexpr char kSavegamePrefix[] = "savegame";
// The array size counts the terminating zero, hence 9 - 1 = 8 characters.
constexpr size_t kSavegamePrefixLength = sizeof(kSavegamePrefix) - 1;

// The number of a listed savegame file name: "savegame", ASCII digits up to
// the first ".", which must follow; -1 for any other name.
long ListedNumber(const std::string& name)
{
    if (name.compare(0, kSavegamePrefixLength, kSavegamePrefix) != 0)
        return -1;
    const size_t dot = name.find('.', kSavegamePrefixLength);
    // A dot directly after the prefix means there are no digits, so "savegame.dat" is refused.
    // What follows the dot is not looked at.
    if (dot == std::string::npos || dot == kSavegamePrefixLength)
        return -1;
    long number = 0;
    for (size_t i = kSavegamePrefixLength; i < dot; ++i)
    {
        const char c = name[i];
        if (c < '0' || c > '9')
            return -1;
        // "savegame07.dat" goes from 0 to 7. The limit is tested after each digit, so a long row
        // of digits is refused before the number can overflow.
        number = number * 10 + (c - '0');
        if (number > TMSavegame::kMaxListedNumber)
            return -1;
    }
    return number;
}

const wxString& SavegamePassword()
{
    return PlayerKeySettings().GetSavegamePassword();
}

// The running scene's savegame font; an empty handle without one.
TQuorvellanObject SavegameFont()
{
    if (!g_pGameControl)
        return TQuorvellanObject();
    return g_pGameControl->GetScene().GetLink(Fld::SceneSavegameFont);
}

// Encodes the top-left width x height pixels of `picture` as lossy WebP
// (the quality of the picture writer) into `out`.
bool EncodeWebP(const TPictureMEM& picture, int width, int height, TMemoryBuffer& out)
{
    // The width and height must be positive; EncodeSnapshot checks them before it calls.
    WebPPicture image;
    WebPConfig config;
    if (!WebPPictureInit(&image) || !WebPConfigPreset(&config, WEBP_PRESET_DEFAULT, 85.0f))
        return false;
    std::vector<uint32_t> argb(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (int y = 0; y < height; ++y)
    {
        char* in = picture.GetLine(y);
        if (!in)
            return false;
        uint32_t* row = argb.data() + static_cast<size_t>(y) * static_cast<size_t>(width);
        for (int x = 0; x < width; ++x)
        {
            // Alpha starts opaque, so it stays 255 if GetPixel leaves it unset.
            unsigned char r = 0, g = 0, b = 0, a = 255;
            in = picture.GetPixel(in, r, g, b, a);
            // Packs a pixel as WebP's ARGB word: alpha 255, red 1, green 2 and blue 3 give
            // 0xFF010203. The casts come first so that the shifts work on unsigned 32-bit values.
            row[x] = (static_cast<uint32_t>(a) << 24) | (static_cast<uint32_t>(r) << 16) |
                     (static_cast<uint32_t>(g) << 8) | b;
        }
    }
    WebPMemoryWriter writer;
    WebPMemoryWriterInit(&writer);
    image.width = width;
    image.height = height;
    // Makes the encoder read the argb plane instead of YUV planes.
    image.use_argb = 1;
    // The vector keeps owning the pixels: WebPPictureFree releases only memory that the library
    // allocated for the picture. The vector therefore has to outlive the WebPEncode call.
    image.argb = argb.data();
    image.argb_stride = width;
    image.writer = WebPMemoryWrite;
    image.custom_ptr = &writer;
    const bool encoded = WebPEncode(&config, &image) != 0;
    WebPPictureFree(&image);
    // The size is limited before the cast to unsigned long. The writer's memory is cleared only
    // after AppendData has run, and a failed encoding appends nothing.
    const bool stored = encoded && writer.size <= 0x7FFFFFFFu &&
                        out.AppendData(writer.mem, static_cast<unsigned long>(writer.size));
    WebPMemoryWriterClear(&writer);
    return stored;
}

// A slot shows at most this many bytes of the saved name.
constexpr size_t kMaxShownNameBytes = 256;

// The saved name of a savegame's game record, as the slot shows it: the
// file's bytes are cut (at a character boundary) before they become a
// wxString, so a savegame with a huge name costs no more than a short one.
wxString ShownSavegameName(const TQuorvellanObject& game)
{
    const auto* name = static_cast<const TCharHolder*>(game.GetValue(Fld::GameSaveGameName, eTypeData::String));
    if (!name || !name->data())
        return wxString();
    // Reading stops at the first zero byte, at the end of the stored data or after 257 bytes,
    // whichever comes first. The extra byte shows that a name is longer than 256; if a two-byte
    // character straddles that limit, the cut falls before it, at 255.
    const size_t length = ::strnlen(name->data(), std::min(name->size(), kMaxShownNameBytes + 1));
    return TextFromUtf8(name->data(), Utf8CutLength(name->data(), length, kMaxShownNameBytes));
}

} // namespace

// --- the folder and the listing ---

void TMSavegame::SetSaveGamePath(const wxString& company, const wxString& game)
{
    // The folder is static, so it applies to every slot. It has to be set before slots are listed,
    // saved or opened, since an empty folder makes all of these fail.
    const TPlatformFolders folders = TPlatformFolders::FromEnvironment();
    // The local data folder and the data folder are one folder here.
    s_directory = SettingsFolder(folders.userData, company, game) + "Savegames";
}

void TMSavegame::SetSaveGamePath(const wxFileName& gameFile)
{
    wxFileName folder(gameFile);
    // Made absolute so that a later change of the working directory does not move the savegames.
    folder.MakeAbsolute();
    s_directory = folder.GetPath(wxPATH_GET_VOLUME) + "/Savegames";
}

bool TMSavegame::GetExistingSaveGames(std::vector<long>& numbers)
{
    // The caller's old numbers are dropped first, so the list is empty on each failure. False
    // means an unset folder, one that cannot be opened, or one without a savegame.
    numbers.clear();
    if (s_directory.empty())
        return false;
    const std::string folder = s_directory.utf8_string();
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return false;
    while (const dirent* entry = readdir(dir))
    {
        const std::string name = entry->d_name;
        const long number = ListedNumber(name);
        if (number < 0)
            continue;
        struct stat info;
        // A directory or other special entry with a matching name is skipped; stat follows links,
        // so a link to a regular file counts.
        if (stat((folder + "/" + name).c_str(), &info) == 0 && S_ISREG(info.st_mode))
            numbers.push_back(number);
    }
    closedir(dir);
    // readdir gives entries in no particular order.
    std::sort(numbers.begin(), numbers.end());
    return !numbers.empty();
}

bool TMSavegame::SavegameExists()
{
    // Bookmarks do not count, because ListedNumber accepts only the savegame prefix.
    std::vector<long> numbers;
    return GetExistingSaveGames(numbers);
}

wxString TMSavegame::MakeSaveGameName(const TQuorvellanObject& scene)
{
    const wxString name = TTScene(scene).GetNameLanguage();
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // When the local time cannot be worked out, a null pointer is passed and the name is the
    // scene's name alone.
    return MakeSaveGameName(name, localtime_r(&now, &local) ? &local : nullptr);
}

wxString TMSavegame::MakeSaveGameName(const wxString& sceneName, const std::tm* localTime)
{
    if (!localTime)
        return sceneName;
    // tm_mon counts from 0 and tm_year from 1900, hence the additions. Only the minutes are
    // padded: hour 9 and minute 5 give "9:05h".
    return sceneName + wxString::Format(" %d.%d.%d, %d:%02dh", localTime->tm_mday, localTime->tm_mon + 1,
                                        localTime->tm_year + 1900, localTime->tm_hour, localTime->tm_min);
}

// --- the slot ---

TMSavegame::TMSavegame(bool bookmark, long number, int width, int height)
    : m_number(number), m_width(width), m_height(height), m_bookmark(bookmark)
{
    // The sprite only describes where the picture is found; Draw or SetActive loads it later.
    TSprite description(PicturePath(number));
    description.SetTransparency(eTransparencyNone, 0);
    m_picture.Set(description);
    m_active = false;
}

TMSavegame::~TMSavegame()
{
    m_picture.RemoveSprite();
}

wxFileName TMSavegame::StatePath(long number)
{
    // Begins with the name under which SaveGame stores the state, here "qtp_savedata3.xml" for
    // slot 3.
    return wxFileName(wxString::Format("qtp_savedata%ld.xml#g#-01#00000#", number));
}

wxFileName TMSavegame::PicturePath(long number)
{
    return wxFileName(wxString::Format("qtp_savepic%ld.webp#g#-01#00001#", number));
}

wxFileName TMSavegame::GetFileName() const
{
    // Numbers up to 9 get a leading zero: 7 gives "savegame07.dat" and 12 gives "savegame12.dat".
    // ListedNumber reads both forms back.
    const wxString name = wxString::Format("/%s%s%ld.dat", m_bookmark ? "bookmark" : "savegame",
                                           m_number <= 9 ? "0" : "", m_number);
    return wxFileName(s_directory + name);
}

bool TMSavegame::Exists() const
{
    return !s_directory.empty() && GetFileName().FileExists();
}

bool TMSavegame::Delete()
{
    const wxString path = GetFileName().GetFullPath();
    // The cloud copy is requested to go first, and its outcome is not reported: the result speaks
    // only of the local file.
    if (g_pGameControl && g_pGameControl->GetSteamSDK())
        g_pGameControl->GetSteamSDK()->DeleteSteamCloudSavegame(path);
    return !s_directory.empty() && std::remove(path.utf8_string().c_str()) == 0;
}

bool TMSavegame::EncodeSnapshot(TMemoryBuffer& out) const
{
    if (!graphics || m_width <= 0 || m_height <= 0)
        return false;
    const TPictureIO& snapshot = graphics->GetSnapshot();
    if (!snapshot.GetMemoryData() || snapshot.GetMemWidth() <= 0 || snapshot.GetMemHeight() <= 0)
        return false;
    TPictureMEM resized;
    // The scaled picture is put in the memory block of the graphics interface, and is let go with
    // ClearMemData once it is encoded.
    resized.SetMemoryBlock(graphics->GetMainMemBlock());
    if (!resized.ResizeImage(snapshot, wxPoint(m_width, m_height), false, snapshot.IsBottomUp()))
        return false;
    const bool encoded = EncodeWebP(resized, m_width, m_height, out);
    resized.ClearMemData();
    return encoded;
}

bool TMSavegame::SaveGame(TMemoryBuffer& state, wxString* failure)
{
    wxString why;
    // Everything is made in memory first: a failure leaves no file behind
    // and the previous one as it was.
    TMemoryBuffer picture;
    // Bookmarks are stored without a picture, so they can be saved when no snapshot exists.
    if (!m_bookmark && !EncodeSnapshot(picture))
    {
        QLOG_WARNING("SaveGame: Saving snapshot failed");
        if (failure)
            *failure = "its picture could not be made";
        return false;
    }
    TComposedFile container;
    container.InitForWrite(-1, eContainerTypeSavegame, true);
    wxFileName pseudoPath;
    bool ok = container.AddData(state, wxFileName(wxString::Format("qtp_savedata%ld.xml", m_number)), pseudoPath, 0);
    if (ok && !m_bookmark)
        ok = container.AddData(picture, wxFileName(wxString::Format("qtp_savepic%ld.webp", m_number)), pseudoPath, 0);
    std::string folderFailure;
    // The folder is made only when all data was accepted, and the file is written only when the
    // folder is there; each failed step skips the rest.
    const bool folderMade = ok && !s_directory.empty() && MakeFolder(s_directory, &folderFailure);
    ok = folderMade && container.WriteToDisk(GetFileName(), SavegamePassword(), nullptr);
    // The most specific reason comes first. On success none of the branches applies and the
    // caller's text becomes empty.
    if (!folderFailure.empty())
        why = wxString::Format("the savegame folder %s cannot be created (%s)",
                               QuotedValue(s_directory, kQuotedPathCharacters),
                               TextFromUtf8(folderFailure));
    else if (s_directory.empty())
        why = "the savegame folder is not known";
    else if (!ok)
        why = wxString::Format("the file %s cannot be written (%s)",
                               QuotedValue(GetFileName().GetFullPath(), kQuotedPathCharacters),
                               container.GetWriteFailure().empty()
                                   ? wxString("its data cannot be stored")
                                   : TextFromUtf8(container.GetWriteFailure()));
    if (!ok)
        QLOG_WARNING("SaveGame: Write to disk failed: %s", why);
    if (failure)
        *failure = why;
    TTempFile::DeleteTempFiles();
    if (ok && !m_bookmark)
    {
        // The picture's path depends on the slot number alone, so after overwriting a slot the
        // cache would still return the old picture under the same name. The name is read before
        // Clear empties the picture.
        if (graphics)
            graphics->RemoveFromCache(m_picture.GetSpriteName());
        m_picture.Clear();
        m_pictureFailed = false;
        // SetActive does nothing when the state stays the same, so the slot is switched off first
        // to force the new name and picture to be read. It ends up active even if it was not
        // before.
        SetActive(false);
        SetActive(true);
    }
    return ok;
}

// --- the menu's view of the slot ---

bool TMSavegame::OpenContainer(const wxString& password) const
{
    // The manager holds one savegame container at a time, so opening this slot replaces the one
    // opened for another.
    return Exists() && TComposedFileManager::SetSavegameFile(GetFileName(), password);
}

void TMSavegame::ReadDisplayName()
{
    const TQuorvellanObject font = SavegameFont();
    // Without a font the file is not read at all; the name and its offset stay as they were.
    if (font.IsEmpty())
        return;
    {
        // A database of its own: the running game stays as it is, and the
        // schema is left at the current version whatever the file's.
        auto preview = std::make_unique<TQuorvellanGame>();
        if (preview->LoadSaveGame(StatePath(m_number), SavegamePassword()))
            m_displayName = ShownSavegameName(preview->GetGame());
    }
    TFontManager* fonts = g_pGameControl ? g_pGameControl->GetFontManager() : nullptr;
    if (!fonts)
        return;
    fonts->SetCurrentFont(font);
    wxPoint size(0, 0);
    fonts->GetTextDimension(m_displayName, size);
    // Centres the name under the picture: width 200 and text 120 give 100 - 60 = 40. A text of 260
    // gives -30 and starts left of the picture.
    m_nameOffsetX = (m_width >> 1) - (size.x >> 1);
}

void TMSavegame::SetActive(bool active)
{
    // A bookmark never becomes active, so its name and picture are not loaded here.
    if (active == m_active || m_bookmark)
        return;
    if (active)
    {
        if (OpenContainer(SavegamePassword()))
        {
            ReadDisplayName();
            // The container may have been replaced while the name was read.
            if (OpenContainer(SavegamePassword()) && !m_picture.RefreshSprite(false))
                m_pictureFailed = true;
        }
    }
    else
        m_picture.RemoveSprite();
    // Set even when the container could not be opened. m_pictureFailed is then unchanged, so Draw
    // can still try for itself.
    m_active = active;
}

void TMSavegame::SetScreenshotRect(const wxRect& rect)
{
    m_picture.SetPosition(wxPoint(rect.x, rect.y), -1);
    // The name goes on the last row of the rectangle: y 50 and height 100 give 149. The offset
    // comes from ReadDisplayName, so the slot has to be activated before this call.
    m_namePosition = wxPoint(rect.x + m_nameOffsetX, rect.y + rect.height - 1);
}

void TMSavegame::Draw()
{
    // The loaded sprite is tested first, then the failure flag, then the cache, and only then is
    // the file opened. The flag keeps a broken slot from being read again at each draw, until
    // SaveGame resets it.
    if (!m_picture.GetSpriteHandle() && !m_pictureFailed && !m_picture.LoadSpriteFromCache())
    {
        // The savegame container is shared by every slot: this slot's file
        // is opened again before its picture is read.
        if (OpenContainer(SavegamePassword()) || OpenContainer(wxString()))
        {
            if (!m_picture.LoadPicture(PicturePath(m_number), TPictureIO::eLoadUseCache))
                m_pictureFailed = true;
        }
        else
            m_pictureFailed = true;
    }
    if (m_picture.GetSpriteHandle())
        m_picture.Draw(1.0f, -1);
}

void TMSavegame::DrawText()
{
    const TQuorvellanObject font = SavegameFont();
    TFontManager* fonts = g_pGameControl ? g_pGameControl->GetFontManager() : nullptr;
    if (font.IsEmpty() || !fonts)
        return;
    // The font manager is shared, so the font is selected again before each print. Left alignment
    // is right here because the position already includes the centring offset.
    fonts->SetCurrentFont(font);
    fonts->PrintText(m_displayName, eAlignLeft, m_namePosition, 1.0f);
}

// --- the area ---

TMSavegameArea::TMSavegameArea(const wxRect& rect)
{
    m_boundingRect = rect;
    m_alwaysReached = true;
    m_skipPostExecution = true;
    m_testItemActions = false;
}

bool TMSavegameArea::IsInside(const wxPoint& point) const
{
    // An inactive area contains no point, even one within its rectangle.
    return m_active && RectContains(m_boundingRect, point);
}
