#include "project/edit/option_edits.h"

namespace tvx::project::edit {

void SetCanvasSize::onApply(TTVXFile& project)
{
    m_oldWidth = project.Width();
    m_oldHeight = project.Height();
    project.SetWidth(m_width);
    project.SetHeight(m_height);
    project.Modified = true;
}

void SetCanvasSize::onRevert(TTVXFile& project)
{
    project.SetWidth(m_oldWidth);
    project.SetHeight(m_oldHeight);
    project.Modified = true;
}

void TakeImportedSettings::onApply(TTVXFile& project)
{
    m_old = {project.Author,          project.URL,
             project.FullScreen,      project.CloseOnEnd,
             project.BackgroundStyle, project.BackgroundDisplay,
             project.BackgroundKind,  project.BackgroundImage,
             project.BackgroundData,  (project.MediaFlags & MediaProjectBackground) != 0};
    project.TakeImportedSettings(m_settings);
    project.Modified = true;
}

void TakeImportedSettings::onRevert(TTVXFile& project)
{
    project.Author = m_old.author;
    project.URL = m_old.url;
    project.FullScreen = m_old.fullScreen;
    project.CloseOnEnd = m_old.closeOnEnd;
    project.BackgroundStyle = m_old.style;
    project.BackgroundDisplay = m_old.display;
    project.BackgroundKind = m_old.kind;
    project.BackgroundImage = m_old.image;
    project.BackgroundData = m_old.data;
    project.MediaFlags = static_cast<std::uint8_t>((project.MediaFlags & ~MediaProjectBackground) |
                                                   (m_old.fromFile ? MediaProjectBackground : 0));
    project.Modified = true;
}

} // namespace tvx::project::edit
