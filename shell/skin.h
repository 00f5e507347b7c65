// The toolbar skin: pictures that replace the images of the main window's
// toolbar buttons. They are plain image files in the folder "zres" beside
// the program, one per picture, named after the picture with the extension
// ".bmp" or ".png" (letter case of the names ignored): PREV, NEXT, ZOTMOD,
// EDIT, MEDIA, HELP, EXIT and the hot variants PREV_H ... EXIT_H, 32 x 32.
// Nothing is ever loaded as code. docs/shell-config.md.
#pragma once

#include <string_view>

#include "platform/rtl/ansistring.h"

class TBitmap;
class TCustomImageList;

// The skin folder: the program's directory + "zres\".
AnsiString SkinFolder();
// The file of picture `name` in `folder` (".bmp" first, then ".png"), or
// empty text when there is none.
AnsiString FindSkinImage(const AnsiString& folder, std::string_view name);

// Reads a skin picture: a .bmp file through the bitmap reader, a .png file
// decoded into `target`. Raises EInvalidGraphic when the file is no picture.
void LoadSkinPicture(const AnsiString& file, TBitmap& target);

// The picture names of the seven toolbar images in image-list order, normal
// and hot.
inline constexpr std::string_view kSkinImages[7][2] = {
    {"PREV", "PREV_H"}, {"NEXT", "NEXT_H"}, {"ZOTMOD", "ZOTMOD_H"}, {"EDIT", "EDIT_H"},
    {"MEDIA", "MEDIA_H"}, {"HELP", "HELP_H"}, {"EXIT", "EXIT_H"},
};

// Loads the skin of `folder` into the two image lists: for each row the
// normal picture into `images` and the hot one into `hotImages`, each made
// transparent in the colour of its bottom-left pixel. A missing picture is
// skipped (later ones take lower indexes). False when the folder does not
// exist or a picture cannot be read or added; the lists may then hold some
// pictures and must not be used.
bool LoadSkin(const AnsiString& folder, TCustomImageList* images, TCustomImageList* hotImages);
