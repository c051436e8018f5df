// "Export as HTML": one self-contained page written where the user chooses.
import { invoke, message, saveDialog } from '../bridge';
import { buildHtmlPage } from './htmlPage';
import { prepareExport, type ExportInputs } from './prepare';

export function readVaultBytes(path: string): Promise<number[]> {
  return invoke('read_file_bytes', { path });
}

export async function exportHtml(inputs: ExportInputs): Promise<void> {
  try {
    const { markdown, pictures } = prepareExport(inputs);
    const page = await buildHtmlPage(markdown, pictures, inputs.vaultPath, readVaultBytes);
    const path = await saveDialog({
      defaultPath: 'document.html',
      filters: [{ name: 'HTML File', extensions: ['html'] }],
    });
    if (!path) return;
    await invoke('write_file', { path, content: page });
  } catch (err) {
    console.error('HTML export failed:', err);
    await message('Export to HTML failed. See console for details.', { kind: 'error' }).catch(() => null);
  }
}
