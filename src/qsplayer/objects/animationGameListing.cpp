// The console's view of the running animations: text listings, the viewer
// of one animation, the count and the texture memory. Nothing is changed.
#include "qsplayer/objects/animationGame.h"
#include "qsplayer/objects/animationListing.h"

#include "datastruct/quorvellan.h"
#include "datastruct/tableids.h"
#include "graphicslib/graphicsGlobals.h"
#include "graphicslib/graphicsInterface.h"
#include "graphicslib/picture.h"
#include "qstables/fieldNumbers.h"

namespace
{
// Side of the square viewer in pixels.
constexpr int kViewerSize = 256;

const char* TrueFalse(bool value)
{
    return value ? "true" : "false";
}

// Summed in 64 bits; an entry without pictures gives 0. The details of one animation and the total
// over all running ones both use it, so their figures agree.
int64_t PicturesMemSize(const TGAnimation& entry)
{
    int64_t sum = 0;
    for (const TPictureIO* picture : entry.GetPictures())
        sum += picture->GetSpriteMemSize();
    return sum;
}

// `field` is the outfit field that holds the animation; the outfit's table alone cannot tell a
// walk from a talk animation.
const char* OutfitAnimationKind(int field)
{
    switch (field)
    {
    case Fld::OutfitWalkAnimations: return "walk animation";
    case Fld::OutfitTalkAnimations: return "talk animation";
    case Fld::OutfitCharacterAnimations: return "character animation";
    case Fld::OutfitRandomAnimations: return "random animation";
    case Fld::OutfitStandingAnimations: return "standing animation";
    default: return "undefined outfit animation";
    }
}

// Derives the kind from where the data record hangs: the parent's table decides, an object is
// split further by its item flag and an outfit by the field that holds the record.
wxString AnimationKind(const TQuorvellanObject& data)
{
    const TQuorvellanObject parent = data.GetParent();
    if (parent.IsEmpty())
        return "unknown";
    switch (parent.GetId().GetTableId())
    {
    case eObjects: return parent.GetBool(Fld::ObjectIsItem) ? "item animation" : "object animation";
    case eOutfits: return OutfitAnimationKind(data.GetParentField());
    case eCursors: return "cursor animation";
    case eButtons: return "button animation";
    default: return "unknown";
    }
}

wxString OwnerLine(TGAnimation& entry, const TAnimationOwner& owner)
{
    wxString line = "Owner: " + owner.GetOwnerName();
    const TId id = owner.GetOwnerId();
    if (id.IsSet())
    {
        TQuorvellan* database = entry.GetQuorvellan();
        // Without a database the table name stays empty and the id is still printed.
        const wxString table = database ? database->GetTableNamePlural(id.GetTableId(), true) : wxString();
        line += wxString::Format(" (id: %d, table: %s)", id.GetObjectId(), table);
    }
    return line;
}
} // namespace

// The limits are decimal but the units are binary, and the shifts round down: 9999 gives "9999
// bytes", 10000 gives 10000 >> 10 = "9 KB", 9999999 gives "9765 KB" and 10000000 gives 10000000 >>
// 20 = "9 MB".
wxString AnimationMemorySizeText(int64_t bytes)
{
    if (bytes <= 9999)
        return wxString::Format("%lld bytes", static_cast<long long>(bytes));
    if (bytes <= 9999999)
        return wxString::Format("%lld KB", static_cast<long long>(bytes >> 10));
    return wxString::Format("%lld MB", static_cast<long long>(bytes >> 20));
}

void TGAnimation::PrintRunningAnimations(std::list<wxString>& lines, bool preloadedOnly)
{
    if (RunningAnimations.empty())
    {
        lines.push_back("No Animations Running");
        return;
    }
    lines.push_back("Running Animations:");
    for (size_t i = 0; i < RunningAnimations.size(); ++i)
    {
        const TGAnimation& entry = *RunningAnimations[i];
        if (preloadedOnly)
        {
            const TQuorvellanObject parent = entry.GetDataObject().GetParent();
            // The preloaded listing leaves out cursor animations. A record without a parent stays
            // in, and the emptiness test comes before the parent's id is read.
            if (!entry.IsPreloaded() || (!parent.IsEmpty() && parent.GetId().GetTableId() == eCursors))
                continue;
        }
        GetAnimationDetails(i, lines);
        lines.push_back(wxString());
    }
}

void TGAnimation::GetAnimationDetails(size_t position, std::list<wxString>& lines)
{
    if (position >= RunningAnimations.size())
        return;
    TGAnimation& entry = *RunningAnimations[position];
    const TQuorvellanObject& data = entry.GetDataObject();
    lines.push_back(wxString::Format("Animation \"%s\" (active id: %d, data id: %d)", entry.GetName().c_str(),
                                     entry.GetId().GetObjectId(), data.GetId().GetObjectId()));

    // The stored index counts from 0 and is shown from 1: index 0 of 8 frames reads "1/8".
    const int index = entry.GetInt(Fld::AnimationCurrentSpriteIndex);
    wxString progress = index < 0 ? wxString("Sprite-index: invalid, ")
                                  : wxString::Format("Sprite-index: %d/%d, ", index + 1, entry.GetFrameCount());
    // The total comes from the data record, the counter from the running entry. With a total of 5,
    // a counter of 5 reads "loop: 1/5" and a counter of 2 reads 5 - 2 + 1 = "loop: 4/5". The
    // widening to 64 bits keeps the subtraction from overflowing.
    const int loops = data.GetInt(Fld::AnimationNumberOfLoops);
    if (loops == 0)
        progress += "endless loop";
    else
        progress += wxString::Format("loop: %lld/%d",
                                     static_cast<long long>(loops) - entry.GetInt(Fld::AnimationLoops) + 1, loops);
    lines.push_back(progress);

    for (const TAnimationOwner* owner : entry.GetOwners())
        lines.push_back(OwnerLine(entry, *owner));
    lines.push_back(wxString::Format("active: %s, stopped: %s, preloaded: %s",
                                     TrueFalse(entry.GetBool(Fld::AnimationActive)), TrueFalse(entry.IsStopped()),
                                     TrueFalse(entry.IsPreloaded())));
    lines.push_back("Animation size in graphics memory: " + AnimationMemorySizeText(PicturesMemSize(entry)));
    lines.push_back("Animation type: " + AnimationKind(data));
}

int TGAnimation::GetAnimationCount()
{
    return static_cast<int>(RunningAnimations.size());
}

void TGAnimation::DrawAnimation(int index, wxPoint& point, int colour, float alpha, std::list<wxString>& lines,
                                bool showIdle)
{
    if (index < 0 || index >= GetAnimationCount())
    {
        lines.push_back("Invalid Animation");
        return;
    }
    if (graphics)
        graphics->DrawBox(wxRect(point.x - 1, point.y - 1, kViewerSize + 2, kViewerSize + 2), colour, alpha);
    const TGAnimation& entry = *RunningAnimations[static_cast<size_t>(index)];
    TPictureIO* picture = nullptr;
    // An active animation shows its current sprite, once the index is known to be valid. Otherwise
    // the first picture stands in if the caller asked for idle animations; with neither, the box
    // stays empty.
    if (entry.GetBool(Fld::AnimationActive) && entry.IsSpriteIndexValid())
        picture = entry.GetPictures()[static_cast<size_t>(entry.GetInt(Fld::AnimationCurrentSpriteIndex))];
    else if (showIdle && !entry.GetPictures().empty())
        picture = entry.GetPictures().front();
    if (picture)
    {
        // Each side is limited on its own, so a large picture is squeezed, not scaled in
        // proportion: 512 by 128 is drawn as 256 by 128.
        const int width = picture->GetWidth() <= kViewerSize - 1 ? picture->GetWidth() : kViewerSize;
        const int height = picture->GetHeight() <= kViewerSize - 1 ? picture->GetHeight() : kViewerSize;
        picture->DrawWithDestRect(wxRect(point.x, point.y, width, height), 1.0f, -1);
    }
    GetAnimationDetails(static_cast<size_t>(index), lines);
    // Moves the caller's point below the viewer, with or without a picture; an invalid index
    // returns earlier and leaves the point as it was.
    point.y += kViewerSize;
}

int64_t TGAnimation::GetSizeOfAllAnimations()
{
    int64_t sum = 0;
    for (const TGAnimation* entry : RunningAnimations)
        sum += PicturesMemSize(*entry);
    return sum;
}
