#pragma once

#include <string>

#include "project/edit/edit.h"
#include "project/tvx_file.h"

namespace tvx::project::edit {

// A new Text for the frame: the source name of an imported frame, the description a text frame is
// drawn from.
class SetFrameText final : public Edit {
public:
    SetFrameText(FrameId frame, std::string text) : m_frame(frame), m_new(std::move(text)) {}

protected:
    void onApply(TTVXFile& project) override;
    void onRevert(TTVXFile& project) override;

private:
    FrameId m_frame;
    std::string m_new;
    std::string m_old;
};

} // namespace tvx::project::edit
