/*
 * Builds interface objects by composing a few small factories. Each one creates a game object
 * under the given parent, adds its components and returns a reference to the main one, so callers
 * can go on adjusting it. Panels, images and texts all start from CreateRect, and a button is an
 * image with a button component and an optional text child.
 */
#include "engine/ui/Ui.h"

namespace engine::ui {

Canvas& CreateCanvas(std::string name, int sortingOrder, Transform* parent) {
    GameObject& go = GameObject::Create(std::move(name), parent);
    go.AddComponent<CanvasScaler>();
    Canvas& canvas = go.AddComponent<Canvas>();
    canvas.sortingOrder = sortingOrder;
    return canvas;
}

RectTransform& CreateRect(std::string name, Transform& parent) {
    return GameObject::Create(std::move(name), &parent).AddComponent<RectTransform>();
}

RectTransform& CreateSafePanel(std::string name, Transform& parent) {
    RectTransform& rt = CreateRect(std::move(name), parent);
    // The component rewrites anchors, pivot, size and position at every late update, so layout set
    // by hand on this panel does not last; place children instead.
    rt.gameObject().AddComponent<SafeArea>();
    return rt;
}

RectTransform& CreatePanel(std::string name, Transform& parent) {
    RectTransform& rt = CreateRect(std::move(name), parent);
    rt.Stretch();
    return rt;
}

Image& CreateImage(std::string name, Transform& parent, const Color& color) {
    RectTransform& rt = CreateRect(std::move(name), parent);
    Image& image = rt.gameObject().AddComponent<Image>();
    image.color = color;
    return image;
}

Text& CreateText(std::string name, Transform& parent, std::string text, float fontSize, const Color& color) {
    RectTransform& rt = CreateRect(std::move(name), parent);
    Text& label = rt.gameObject().AddComponent<Text>();
    label.text = std::move(text);
    label.fontSize = fontSize;
    label.color = color;
    return label;
}

Button& CreateButton(std::string name, Transform& parent, const Color& color, std::string label) {
    Image& image = CreateImage(std::move(name), parent, color);
    image.cornerRadius = 24.0f;
    Button& button = image.gameObject().AddComponent<Button>();
    // The button's state colours and press scaling act through this graphic.
    button.targetGraphic = &image;
    if (!label.empty()) {
        Text& text = CreateText("Label", image.transform(), std::move(label));
        // The pointer cannot be null, because CreateText builds on CreateRect.
        text.rectTransform()->Stretch();
        // Raycasts pass over the text and land on the image behind it, which carries the button.
        text.raycastTarget = false;
        text.bold = true;
    }
    return button;
}

}
