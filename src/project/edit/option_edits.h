#pragma once

// Edits of the project's own settings: any plain field of TTVXFile (loop, author, window options,
// background, comments...) and the canvas size.

#include <cstdint>
#include <memory>
#include <type_traits>
#include <utility>

#include "project/edit/edit.h"
#include "project/tvx_file.h"

namespace tvx::project::edit {

// One field of the project, named by its member pointer: SetOption(&TTVXFile::Loop, 3).
template <class T> class SetProjectOption final : public Edit {
public:
    SetProjectOption(T TTVXFile::*field, std::type_identity_t<T> value) : m_field(field), m_new(std::move(value)) {}
    const T& OldValue() const { return m_old; }

protected:
    void onApply(TTVXFile& project) override
    {
        m_old = project.*m_field;
        project.*m_field = m_new;
        project.Modified = true;
    }
    void onRevert(TTVXFile& project) override
    {
        project.*m_field = m_old;
        project.Modified = true;
    }

private:
    T TTVXFile::*m_field;
    T m_new;
    T m_old{};
};

template <class T> std::unique_ptr<Edit> SetOption(T TTVXFile::*field, std::type_identity_t<T> value)
{
    return std::make_unique<SetProjectOption<T>>(field, std::move(value));
}

// The settings a musical GIF carries (TTVXFile::TakeImportedSettings), as one edit.
class TakeImportedSettings final : public Edit {
public:
    explicit TakeImportedSettings(ImportedSettings settings) : m_settings(std::move(settings)) {}

protected:
    void onApply(TTVXFile& project) override;
    void onRevert(TTVXFile& project) override;

private:
    struct Saved {
        std::string author;
        std::string url;
        bool fullScreen = false;
        bool closeOnEnd = false;
        BackgroundStyle style = BackgroundStyle::Color;
        BackgroundDisplay display = BackgroundDisplay::Stretch;
        std::uint8_t kind = 0;
        std::string image;
        std::vector<std::uint8_t> data;
        bool fromFile = false;
    };
    ImportedSettings m_settings;
    Saved m_old;
};

class SetCanvasSize final : public Edit {
public:
    SetCanvasSize(std::uint16_t width, std::uint16_t height) : m_width(width), m_height(height) {}

protected:
    void onApply(TTVXFile& project) override;
    void onRevert(TTVXFile& project) override;

private:
    std::uint16_t m_width;
    std::uint16_t m_height;
    std::uint16_t m_oldWidth = 0;
    std::uint16_t m_oldHeight = 0;
};

} // namespace tvx::project::edit
