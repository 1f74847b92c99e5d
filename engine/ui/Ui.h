#pragma once
// Building user interfaces in code: a canvas with its scaler, and objects with rect transforms,
// images, texts and buttons below it.
#include "engine/core/GameObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/GUI.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/SafeArea.h"
#include "engine/ui/detail/UiInput.h"
#include "engine/ui/UiTweens.h"

#include <string>

namespace engine::ui {

/// A root object with a Canvas (sorting order `sortingOrder`) and a CanvasScaler (1080×1920,
/// match height).
Canvas& CreateCanvas(std::string name, int sortingOrder = 0, Transform* parent = nullptr);
/// An object with a RectTransform under `parent` (anchors and pivot centred, 100×100).
RectTransform& CreateRect(std::string name, Transform& parent);
/// An object filling the screen's safe area (SafeArea.h); HUD items and buttons go below it.
RectTransform& CreateSafePanel(std::string name, Transform& parent);
/// An object filling `parent` (a panel); its content goes below it.
RectTransform& CreatePanel(std::string name, Transform& parent);
Image& CreateImage(std::string name, Transform& parent, const Color& color = Color::White());
Text& CreateText(std::string name, Transform& parent, std::string text, float fontSize = 48.0f,
                 const Color& color = Color::White());
/// An image with a button on it and, when `label` is not empty, a text child filling it.
Button& CreateButton(std::string name, Transform& parent, const Color& color, std::string label = {});

}
