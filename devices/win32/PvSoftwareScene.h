/// How the views that draw in software, GDI and the bitmap device, draw the scene of their viewport.
#pragma once

#include <functional>

class PvGiHLRemover;
class PvGsBaseVectorizer;

/// The flat mode shows no background of the viewport. The other modes draw it first, behind all that follows: filled
/// whatever the traits say, in the flat mode's way (which `drawFlat` switches the vectorizer's geometry to and back),
/// and past the hidden-line remover, which would otherwise hide what lies behind the background's plane.
void pvDisplaySoftwareViewportScene(PvGsBaseVectorizer& vectorizer, PvGiHLRemover& hiddenLines,
                                    const std::function<void(bool on)>& drawFlat);
