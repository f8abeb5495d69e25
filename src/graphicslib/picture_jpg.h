// JPEG pictures through libjpeg(-turbo): colour and greyscale images, both
// delivered as RGB. CMYK and YCCK images are refused. libjpeg never ends
// the process: its fatal errors jump back to the reader, which cleans up
// and fails, and its messages go to our log.
#pragma once

#include "graphicslib/picture_format.h"

class TPictureJPG : public TPictureFormat
{
public:
    TPictureJPG() : TPictureFormat(ePictureFormatJPG) {}

    bool ReadHeader(TFile& file, int* width, int* height) override;
    bool ReadData(TFile& file, TPictureMEM& picture) override;
    bool CleanUp() override { return true; }

private:
    // The part of ReadData under libjpeg's error return point.
    bool Decode(TFile& file, TPictureMEM& picture);

    // Picture rows written so far by ReadData.
    int m_rowsDone = 0;
};
