// The interface pass: the font atlas and sprites, and every live canvas's widgets and text drawn as
// textured triangles in batches.
#include <imgui.h>

#include <algorithm>
#include <filesystem>

#include "engine/log.h"
#include "engine/sprites.h"
#include "engine/text_layout.h"
#include "engine/ui.h"
#include "window/gl_internal.h"
#include "window/gl_renderer.h"

namespace lifesim::gl {

namespace {

// Decodes one UTF-8 character at `s[i]`, advancing i; malformed bytes read as U+FFFD.
uint32_t next_codepoint(const std::string& s, size_t& i) {
    // The caller guarantees i < s.size(). At least this one byte is consumed, so a loop over the
    // text comes to an end even on malformed input.
    const auto b = uint8_t(s[i++]);
    if (b < 0x80) return b;
    int extra = (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : 0;
    if (extra == 0) return 0xFFFD;
    // The lead byte keeps 5, 4 or 3 payload bits for 1, 2 or 3 following bytes. The bytes E2 82 AC
    // start with 2, then give 2 * 64 + 2 = 130, then 130 * 64 + 44 = 8364, which is U+20AC.
    uint32_t cp = b & (0x3F >> extra);
    // Stops at the first byte that does not continue the character and leaves it for the next
    // call, so a cut-off sequence costs one U+FFFD and not the character after it.
    for (; extra > 0 && i < s.size() && (uint8_t(s[i]) & 0xC0) == 0x80; --extra) cp = (cp << 6) | (uint8_t(s[i++]) & 0x3F);
    return extra == 0 ? cp : 0xFFFD;
}

// Multiplies channel by channel with 255 as 1, rounding down: 100 tinted by 128 gives 50. The
// products are computed as int, so they do not overflow a byte.
Color32 tinted(Color32 c, const uint8_t t[4]) {
    return {uint8_t(c.r * t[0] / 255), uint8_t(c.g * t[1] / 255), uint8_t(c.b * t[2] / 255),
            uint8_t(c.a * t[3] / 255)};
}

}  // namespace

void Renderer::build_font() {
    // The glyphs are baked once into an atlas: DejaVu Sans when the system has it, else the small
    // font built into Dear ImGui.
    ImFontAtlas atlas;
    ImFontConfig cfg;
    cfg.OversampleH = 2;
    // Pairs of first and last character, ended by 0. Dear ImGui reads the array when the atlas is
    // built, so it must live until then. U+FFFD is included because glyph() falls back to it.
    static const ImWchar ranges[] = {0x0020, 0x024F, 0x2013, 0x2026, 0x20AC, 0x20AC, 0x2190, 0x2193,
                                     0x2605, 0x2606, 0x2713, 0x2717, 0xFFFD, 0xFFFD, 0};
    ImFont* font = nullptr;
    const char* candidates[] = {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                                "/usr/share/fonts/TTF/DejaVuSans.ttf"};
    for (const char* file : candidates) {
        // With an error code, exists() reports a path it cannot check as absent instead of
        // throwing.
        std::error_code ec;
        if (!std::filesystem::exists(file, ec)) continue;
        font = atlas.AddFontFromFileTTF(file, 40.0f, &cfg, ranges);
        if (font) break;
    }
    if (!font) {
        log::info("window: DejaVu Sans not found; text uses the built-in fallback font");
        font = atlas.AddFontDefault();
    }
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    // This builds the atlas. The pixels and the font belong to the local `atlas` and go with it,
    // so the texture is uploaded and the glyphs are copied before returning.
    atlas.GetTexDataAsRGBA32(&pixels, &w, &h);
    font_texture_ = upload_texture(w, h, pixels, true);
    font_pixels_ = font->FontSize;
    auto convert = [&](const ImFontGlyph& g) {
        return Glyph{g.X0, g.Y0, g.X1, g.Y1, g.U0, g.V0, g.U1, g.V1, g.AdvanceX};
    };
    // An advance of -1 marks a character the font lacks; glyph() tests for it.
    ascii_.assign(256, Glyph{0, 0, 0, 0, 0, 0, 0, 0, -1});
    for (int i = 0; i < font->Glyphs.Size; ++i) {
        const ImFontGlyph& g = font->Glyphs[i];
        if (g.Codepoint < 256)
            ascii_[g.Codepoint] = convert(g);
        else
            glyphs_[g.Codepoint] = convert(g);
    }
    // The atlas is baked by line height, the layout measures in ems: the advance of one glyph in
    // both ties them (the fallback font's differ, its glyphs are then only centred in their cells).
    em_pixels_ = font_pixels_;
    // For instance, an 'n' 24 pixels wide in the atlas and 0.6 em wide in the layout makes one em
    // 40 pixels. Without a usable 'n' the line height stands in.
    if (ascii_['n'].advance > 0) em_pixels_ = ascii_['n'].advance / text_layout::advance('n');
}

// A missing character below 256 gives null, one above it the U+FFFD glyph if the font has that.
// Callers must be ready for null.
const Renderer::Glyph* Renderer::glyph(uint32_t cp) const {
    if (cp < 256) return ascii_[cp].advance >= 0 ? &ascii_[cp] : nullptr;
    auto it = glyphs_.find(cp);
    if (it != glyphs_.end()) return &it->second;
    it = glyphs_.find(0xFFFD);
    return it != glyphs_.end() ? &it->second : nullptr;
}

uint32_t Renderer::sprite_texture(const std::string& name) {
    if (name.empty()) return white_;
    auto it = sprites_.find(name);
    if (it != sprites_.end()) return it->second;
    // First use of a sprite: upload it once (an unknown name draws the plain colour).
    uint32_t t = white_;
    if (const Sprite* s = SpriteLibrary::get().find(name)) {
        t = upload_texture(s->width, s->height, s->rgba.data(), true);
        bool opaque = true;
        // Looks at each fourth byte, the alpha, and stops at the first that is below 255.
        for (size_t i = 3; i < s->rgba.size() && opaque; i += 4) opaque = s->rgba[i] == 255;
        // Names skipped over by the growth are filled with 0 and so count as not opaque, which
        // costs blending but draws correctly.
        if (opaque_textures_.size() <= t) opaque_textures_.resize(size_t(t) + 1, 0);
        opaque_textures_[t] = opaque ? 1 : 0;
    }
    // Misses are remembered too, so an unknown name is looked up once and stays plain until
    // shutdown.
    sprites_.emplace(name, t);
    return t;
}

void Renderer::add_ui_triangle(const UiVert& a, const UiVert& b, const UiVert& c, uint32_t texture) {
    // Wholly transparent triangles (a faded-out screen fader, hidden panels) change no pixel.
    if (a.color[3] == 0 && b.color[3] == 0 && c.color[3] == 0) return;
    // Wholly opaque ones replace what is below: drawn without blending, which saves reading it.
    const bool blend = texture >= opaque_textures_.size() || !opaque_textures_[texture] || a.color[3] < 255 ||
                       b.color[3] < 255 || c.color[3] < 255;
    // Only neighbours are merged, because later triangles must cover earlier ones. Panel, text,
    // panel makes three batches even if both panels share a texture. Each batch is an unbroken
    // range of ui_verts_.
    if (batches_.empty() || batches_.back().texture != texture || batches_.back().blend != blend)
        batches_.push_back({texture, int32_t(ui_verts_.size()), 0, blend});
    ui_verts_.push_back(a);
    ui_verts_.push_back(b);
    ui_verts_.push_back(c);
    batches_.back().count += 3;
}

// The mesh supplies a cell and colours for each visible character; the shape comes from the font
// atlas. Cells and characters are matched by position in their lists.
void Renderer::add_text(const UiElement& e, const UiMesh& mesh, Vec2 origin, float scale, const uint8_t tint[4]) {
    const auto* text = static_cast<const Text*>(e.graphic);
    codepoints_.clear();
    for (size_t i = 0; i < text->text.size();) {
        const uint32_t cp = next_codepoint(text->text, i);
        // Blanks are dropped so that the n-th entry here belongs to the n-th cell of the mesh.
        if (cp != ' ' && cp != '\t' && cp != '\n' && cp != '\r') codepoints_.push_back(cp);
    }
    if (codepoints_.empty()) return;
    mesh.read_triangle_list(tri_list_);
    const float px = float(std::max(text->shown_font_size(), 0)) * scale;  // font size in pixels (after fitting)
    // From atlas pixels to screen pixels: a 20 pixel font with 40 pixels to the em gives 0.5.
    const float s = px / em_pixels_;
    const size_t quads = tri_list_.size() / 6;
    for (size_t q = 0; q < quads; ++q) {
        // The cell this glyph belongs in (effects such as shadows repeat the whole text).
        const UiVertex* v = &tri_list_[q * 6];
        Vec2 lo{v[0].position.x, v[0].position.y}, hi = lo;
        for (int k = 1; k < 6; ++k) {
            lo.x = std::min(lo.x, v[k].position.x), lo.y = std::min(lo.y, v[k].position.y);
            hi.x = std::max(hi.x, v[k].position.x), hi.y = std::max(hi.y, v[k].position.y);
        }
        // The remainder starts the text over for each repeat: with 5 visible characters, cell 7
        // takes character 2 again, counting from 0.
        const Glyph* g = glyph(codepoints_[q % codepoints_.size()]);
        if (!g) continue;
        // Corner colours: bottom-left, top-left, top-right, bottom-right of the cell.
        Color32 corner[4] = {v[0].color, v[0].color, v[0].color, v[0].color};
        const Vec2 mid{(lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f};
        // Six vertices describe four corners, so each is sorted by the side of the middle it lies
        // on, and gradients across the cell are kept. y points up here.
        for (int k = 0; k < 6; ++k) {
            const bool right = v[k].position.x > mid.x, top = v[k].position.y > mid.y;
            corner[right ? (top ? 2 : 3) : (top ? 1 : 0)] = v[k].color;
        }
        const float cell_w = (hi.x - lo.x) * scale, cell_h = (hi.y - lo.y) * scale;
        // Half of the spare width goes to each side, so a glyph narrower or wider than its cell
        // still sits in the middle. The next line does the same with the line height.
        const float left = origin.x + lo.x * scale + (cell_w - g->advance * s) * 0.5f;
        const float top = origin.y + hi.y * scale - (cell_h - font_pixels_ * s) * 0.5f;
        const float x0 = left + g->x0 * s, x1 = left + g->x1 * s;
        // Glyph offsets grow downwards from the line top while y grows upwards, so the two swap:
        // with top = 100 and s = 0.5, offsets 10 and 40 become y1 = 95 and y0 = 80.
        const float y0 = top - g->y1 * s, y1 = top - g->y0 * s;
        auto vert = [&](float x, float y, float u, float w, Color32 c) {
            const Color32 t = tinted(c, tint);
            return UiVert{{x, y}, {u, w}, {t.r, t.g, t.b, t.a}};
        };
        const UiVert bl = vert(x0, y0, g->u0, g->v1, corner[0]), tl = vert(x0, y1, g->u0, g->v0, corner[1]),
                     tr = vert(x1, y1, g->u1, g->v0, corner[2]), br = vert(x1, y0, g->u1, g->v1, corner[3]);
        add_ui_triangle(bl, tl, tr, font_texture_);
        add_ui_triangle(tr, br, bl, font_texture_);
    }
}

// First collects every element's triangles in layout order, then uploads them in one go and draws
// batch by batch.
void Renderer::draw_ui(const UiLayout& layout, Vec2 size, const Selectable* pressed) {
    ui_verts_.clear();
    batches_.clear();
    for (const UiElement& e : layout.elements()) {
        if (!e.graphic || !e.graphic->is_active_and_enabled()) continue;
        const UiMesh& mesh = e.graphic->mesh();
        if (mesh.index_count() == 0) continue;
        const Vec2 pivot = e.rect_transform ? e.rect_transform->pivot : Vec2{0.5f, 0.5f};
        // Mesh positions are relative to the pivot: a rectangle starting at x = 100 and 200 wide
        // with pivot 0.5 has its origin at 200.
        const Vec2 origin{e.screen.min.x + e.screen.size().x * pivot.x, e.screen.min.y + e.screen.size().y * pivot.y};
        // Buttons and other selectables: darker while pressed, faded while not interactable.
        uint8_t tint[4] = {255, 255, 255, 255};
        if (const Selectable* sel = e.object->get_component<Selectable>().try_get()) {
            // Tested before `pressed`, so a widget that is held down but not interactable looks
            // faded.
            if (!sel->is_interactable())
                tint[0] = tint[1] = tint[2] = 200, tint[3] = 128;
            else if (sel == pressed)
                tint[0] = tint[1] = tint[2] = 200;
        }
        if (dynamic_cast<const Text*>(e.graphic)) {
            add_text(e, mesh, origin, e.scale, tint);
            continue;
        }
        uint32_t texture = white_;
        if (const auto* img = dynamic_cast<const Image*>(e.graphic)) texture = sprite_texture(img->sprite.name);
        const auto verts = mesh.vertices();
        const auto idx = mesh.indices();
        auto conv = [&](const UiVertex& v) {
            const Color32 c = tinted(v.color, tint);
            // v is flipped, so uv0.y = 1 reads the row that was uploaded first.
            return UiVert{{origin.x + v.position.x * e.scale, origin.y + v.position.y * e.scale},
                          {v.uv0.x, 1 - v.uv0.y},
                          {c.r, c.g, c.b, c.a}};
        };
        for (size_t i = 0; i + 2 < idx.size(); i += 3)
            add_ui_triangle(conv(verts[size_t(idx[i])]), conv(verts[size_t(idx[i + 1])]), conv(verts[size_t(idx[i + 2])]),
                            texture);
    }
    if (ui_verts_.empty()) return;

    // Batch order alone decides what covers what, and the world's depth values must not hide the
    // interface.
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    // Alpha has its own factors so that an opaque frame stays opaque: 0.5 drawn over 1 gives 0.5 +
    // 1 * 0.5 = 1, where the colour factors would leave 0.75.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    // Each program keeps its own screen size, so both are set before the loop switches between
    // them. ui_program_ comes last to agree with the starting value of `program`.
    glUseProgram(ui_plain_program_);
    glUniform2f(u_plain_screen_, size.x, size.y);
    glUseProgram(ui_program_);
    glUniform2f(u_screen_, size.x, size.y);
    glActiveTexture(GL_TEXTURE0);
    glBindVertexArray(ui_vao_);
    glBindBuffer(GL_ARRAY_BUFFER, ui_vbo_);
    upload_to_bound_buffer(ui_vbo_capacity_, ui_verts_.data(), ui_verts_.size() * sizeof(UiVert), GL_STREAM_DRAW);
    uint32_t program = ui_program_;
    // Must match the glEnable above, as the loop calls GL only on a change.
    bool blending = true;
    for (const Batch& b : batches_) {
        if (b.blend != blending) {
            blending = b.blend;
            if (blending) glEnable(GL_BLEND);
            else glDisable(GL_BLEND);
        }
        // Untextured batches use the plain program, so the white texture need not be bound.
        if (const uint32_t wanted = b.texture == white_ ? ui_plain_program_ : ui_program_; wanted != program) {
            program = wanted;
            glUseProgram(program);
        }
        if (b.texture != white_) glBindTexture(GL_TEXTURE_2D, b.texture);
        glDrawArrays(GL_TRIANGLES, b.first, b.count);
    }
    // The last batch may have switched blending off; it is on again for whatever draws next.
    glEnable(GL_BLEND);
    glBindVertexArray(0);
}

}  // namespace lifesim::gl
