#pragma once
// The screen (window drawable) size in pixels. Headless runs use the default portrait size.

namespace engine {

class Screen {
public:
    static int width();
    static int height();
    static float dpi();
    static void SetSize(int width, int height, float dpi = 160.0f);

    /// The part of the screen that no notch, rounded corner or home bar covers, as insets in
    /// pixels from each edge. The platform sets them where it knows them; 0 elsewhere.
    struct Insets {
        float left = 0.0f, right = 0.0f, top = 0.0f, bottom = 0.0f;
    };
    static Insets safeInsets();
    static void SetSafeInsets(Insets insets);
    static constexpr int kDefaultWidth = 540;
    static constexpr int kDefaultHeight = 960;
};

}
