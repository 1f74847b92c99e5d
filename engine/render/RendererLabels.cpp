// Text: the world labels gathered and drawn, and the screen's shapes and text of the user interface.
#include "engine/render/detail/RendererImpl.h"

namespace engine {

// Turns one label into triangles in world space and appends them to the list that DrawLabels later
// draws. Labels that cannot be seen leave before any layout work is done.
void Renderer::Impl::CollectLabel(TextLabel& l) {
    if (l.text.empty() || l.size <= 0 || l.color.a <= 0) return;
    Font* font = nullptr;
    try {
        font = &Font::Default(l.bold);
    } catch (const FontError& e) {
        // A missing font would fail again for every label on every frame, so it is logged once.
        static bool told = false;
        if (!told) Log::Error(std::string("[Renderer] ") + e.what());
        told = true;
        return;
    }
    vec3 anchor = l.transform().position() + l.offset;
    // A label's size is the height of its capitals, while fonts scale by em. Size 1.4 with a
    // capital height of 0.7 gives an em of 2. The floor of 0.1 prevents division by zero.
    float emSize = l.size / std::max(font->capHeight(), 0.1f);
    // The radius allows one em per byte of text, so 5 letters at em 2 are tested with radius 10.
    // That is generous, and spares a layout just to measure the label.
    if (!Visible(anchor, emSize * float(l.text.size()))) return;
    vec3 right = camRight, up = camUp;
    if (l.facing == TextFacing::Fixed) {
        right = l.transform().right();
        up = l.transform().up();
    }
    TextAlign align = l.alignment == TextAlignment::Left ? TextAlign::Left
                      : l.alignment == TextAlignment::Right ? TextAlign::Right : TextAlign::Center;
    TextLabel::LayoutCache& cache = l.layout_;
    // Only what changes the glyph quads is part of the key. Position, facing, colours and outline
    // are applied below, so a moving or fading label keeps its layout.
    if (cache.text != l.text || cache.bold != l.bold || cache.alignment != l.alignment || cache.emSize != emSize) {
        cache.quads = font->Layout(l.text, emSize, align);
        cache.text = l.text;
        cache.bold = l.bold;
        cache.alignment = l.alignment;
        cache.emSize = emSize;
    }
    const std::vector<GlyphQuad>& quads = cache.quads;
    // Centre the capitals of the first line on the anchor.
    float lift = -l.size * 0.5f;
    // The label's outline width is a share of its capital height, and the vertex value is a share
    // of the font's distance range. Width 0.1 with capital height 0.7 and range 0.2 gives 0.35;
    // anything above 0.45 is capped.
    float outline = l.outlineWidth > 0 ? std::min(l.outlineWidth * font->capHeight() / font->distanceRange(), 0.45f) : 0.0f;
    // Each weight has its own atlas, so splitting by weight lets a list be drawn with one texture.
    auto& out = (l.alwaysOnTop ? labelTopVerts : labelVerts)[l.bold ? 1 : 0];
    vec4 col = l.color.ToVec4(), oc = l.outlineColor.ToVec4();
    // The outline reaches past the glyph quads' padding only when it is wider than it.
    for (const GlyphQuad& q : quads) {
        auto at = [&](float x, float y) { return anchor + right * x + up * (y + lift); };
        LabelVertex v[4] = {
            {at(q.min.x, q.min.y), {q.uvMin.x, q.uvMin.y}, col, oc, outline},
            {at(q.max.x, q.min.y), {q.uvMax.x, q.uvMin.y}, col, oc, outline},
            {at(q.max.x, q.max.y), {q.uvMax.x, q.uvMax.y}, col, oc, outline},
            {at(q.min.x, q.max.y), {q.uvMin.x, q.uvMax.y}, col, oc, outline},
        };
        // There is no index buffer, so the two corners on the diagonal are repeated: six vertices
        // per glyph.
        out.insert(out.end(), {v[0], v[1], v[2], v[0], v[2], v[3]});
    }
    ++stats.labels;
}

// Draws the regular and then the bold list, one call each. The font lookup needs no handler here,
// because a list is filled only after CollectLabel has loaded that same font.
void Renderer::Impl::DrawLabels(std::vector<LabelVertex> (&verts)[2], bool onTop) {
    for (int bold = 0; bold < 2; ++bold) {
        auto& v = verts[bold];
        if (v.empty()) continue;
        Font& font = Font::Default(bold == 1);
        // Fetched after all labels have been laid out, so glyphs added this frame are already in
        // the atlas.
        GLuint tex = FontTexture(font);
        CommonUniforms(labelProg);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, tex);
        glUniform1i(U(labelProg, "uAtlas"), 0);
        glBindVertexArray(labelVao);
        glBindBuffer(GL_ARRAY_BUFFER, labelVbo);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(v.size() * sizeof(LabelVertex)), v.data(), GL_STREAM_DRAW);
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        glDepthMask(GL_FALSE);
        // A label with fixed facing stays visible from behind, though mirrored.
        glDisable(GL_CULL_FACE);
        if (onTop) glDisable(GL_DEPTH_TEST);
        else {
            glEnable(GL_DEPTH_TEST);
            glEnable(GL_POLYGON_OFFSET_FILL);
            // Pulls the text towards the camera so that a label lying on a wall is not lost in the
            // wall's own depth.
            glPolygonOffset(-1.0f, -8.0f);
        }
        glDrawArrays(GL_TRIANGLES, 0, GLsizei(v.size()));
        // Restored in each pass, so an on-top list does not switch off depth testing for what
        // follows.
        glDisable(GL_POLYGON_OFFSET_FILL);
        glEnable(GL_DEPTH_TEST);
        ++stats.drawCalls;
    }
}

// Appends one copy of a text command to uiVerts. Render2D calls it twice for shadowed text, first
// for the shifted shadow without outline, then for the text itself. If the font cannot be loaded
// the text is skipped and other shapes still draw.
void Renderer::Impl::PushUiText(const Draw2D::Command& cmd, vec2 shift, const Color& color, bool outline) {
    const TextStyle& st = cmd.style;
    Font* font = nullptr;
    try {
        font = &Font::Default(st.bold);
    } catch (const FontError&) {
        return;
    }
    FontTexture(*font);
    std::vector<GlyphQuad> quads = font->Layout(cmd.text, st.size, st.align);
    float dy = Draw2D::BaselineShift(st);
    // Here the outline width is in the same units as the text size, unlike in labels. Width 2 at
    // size 20 is 0.1 em, and a range of 0.25 turns that into 0.4.
    float outlineValue = outline && st.outlineWidth > 0
                             ? std::min(st.outlineWidth / st.size / font->distanceRange(), 0.45f) : 0.0f;
    vec4 col = color.ToVec4(), oc = st.outlineColor.ToVec4();
    // The first number selects how the shader treats the quad: 0 for a rectangle, 1 for regular
    // text, 2 for bold text, 3 for plain triangles.
    vec2 mode(st.bold ? 2.0f : 1.0f, outlineValue);
    vec2 o = cmd.origin + shift + vec2(0, dy);
    for (const GlyphQuad& q : quads) {
        Rect r{o.x + q.min.x, o.y + q.min.y, q.max.x - q.min.x, q.max.y - q.min.y};
        PushUiQuad(r, q.uvMin, q.uvMax, col, vec4(0), oc, mode);
    }
}

// Draws the commands in list order, since later ones must cover earlier ones. Only neighbours with
// an equal clip are merged: clips A, A, B, A take three draws.
void Renderer::Impl::Render2D(std::vector<Draw2D::Command>& cmds) {
    if (cmds.empty()) return;
    // Follows the same order of choice as Viewport, so a game area of 608 by 1080 gives the shader
    // that size and not the full window's.
    int w = areaWidth > 0 ? areaWidth : width > 0 ? width : Screen::width();
    int h = areaHeight > 0 ? areaHeight : height > 0 ? height : Screen::height();
    Viewport();
    glUseProgram(uiProg);
    glUniform2f(U(uiProg, "uScreen"), float(w), float(h));
    glActiveTexture(GL_TEXTURE0);
    try {
        glBindTexture(GL_TEXTURE_2D, FontTexture(Font::Default(false)));
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_2D, FontTexture(Font::Default(true)));
    } catch (const FontError&) {
    }
    glUniform1i(U(uiProg, "uRegular"), 0);
    glUniform1i(U(uiProg, "uBold"), 1);
    glBindVertexArray(uiVao);
    glBindBuffer(GL_ARRAY_BUFFER, uiVbo);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDepthMask(GL_FALSE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);

    size_t i = 0;
    while (i < cmds.size()) {
        // One draw per run of commands under the same clip rectangle.
        Rect clip = cmds[i].clip;
        uiVerts.clear();
        for (; i < cmds.size() && cmds[i].clip == clip; ++i) {
            // Text may bake new glyphs: bind the atlases after the run is built.
            const Draw2D::Command& c = cmds[i];
            if (c.kind == Draw2D::Command::Kind::Rect) {
                vec2 half(c.rect.width * 0.5f, c.rect.height * 0.5f);
                float pad = c.softness;   // room for the smoothed edge
                // The quad grows by the softness on every side, but the shape keeps its true half
                // size. A 100 by 40 rectangle with softness 2 becomes a 104 by 44 quad with local
                // corners at 52 and 22, while the shader still gets 50 and 20 as the edge.
                Rect r{c.rect.x - pad, c.rect.y - pad, c.rect.width + 2 * pad, c.rect.height + 2 * pad};
                PushUiQuad(r, -half - vec2(pad), half + vec2(pad), c.color.ToVec4(),
                           vec4(half, c.cornerRadius, c.softness), vec4(0), vec2(0));
            } else if (c.kind == Draw2D::Command::Kind::Text) {
                if (c.style.shadowOffset != vec2(0.0f)) PushUiText(c, c.style.shadowOffset, c.style.shadowColor, false);
                PushUiText(c, vec2(0.0f), c.style.color, true);
            } else {
                // Points are used directly as a triangle list, so they must come in threes; a
                // stray one would shift every triangle after it in the run.
                for (const vec2& p : c.points) {
                    UiVertex v{p, vec2(0), c.color.ToVec4(), vec4(0), vec4(0), vec2(3, 0)};
                    uiVerts.push_back(v);
                }
            }
        }
        if (uiVerts.empty()) continue;
        // A negative width means no clipping. Clip rectangles are relative to the game area, while
        // glScissor counts from the frame's corner, so the area's origin is added.
        if (clip.width >= 0) {
            glEnable(GL_SCISSOR_TEST);
            glScissor(areaX + int(std::floor(clip.x)), areaY + int(std::floor(clip.y)), int(std::ceil(clip.width)), int(std::ceil(clip.height)));
        } else {
            glDisable(GL_SCISSOR_TEST);
        }
        try {
            // Refilling an atlas during the run may have left the bold one bound to unit 0, so
            // both units are set again just before drawing.
            glActiveTexture(GL_TEXTURE0);
            glBindTexture(GL_TEXTURE_2D, FontTexture(Font::Default(false)));
            glActiveTexture(GL_TEXTURE1);
            glBindTexture(GL_TEXTURE_2D, FontTexture(Font::Default(true)));
            glActiveTexture(GL_TEXTURE0);
        } catch (const FontError&) {
        }
        glUseProgram(uiProg);
        glBindVertexArray(uiVao);
        glBindBuffer(GL_ARRAY_BUFFER, uiVbo);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(uiVerts.size() * sizeof(UiVertex)), uiVerts.data(), GL_STREAM_DRAW);
        glDrawArrays(GL_TRIANGLES, 0, GLsizei(uiVerts.size()));
        ++stats.drawCalls;
    }
    // Puts back the state that 3D drawing expects, whatever clip the last run used.
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
    glEnable(GL_DEPTH_TEST);
    glBindVertexArray(0);
}

}
