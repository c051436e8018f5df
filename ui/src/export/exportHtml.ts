// "Export as HTML": one self-contained page written where the user chooses.
import { invoke, message, saveDialog } from '../bridge';
import { buildHtmlPage } from './htmlPage';
import { runExportJob } from './exportJob';
import { collectDiagramPictures, suggestedName, takeMarkdown, type ExportFeedback, type ExportInputs } from './prepare';
import { isCancelled } from './slices';

export function readVaultBytes(path: string): Promise<number[]> {
  return invoke('read_file_bytes', { path });
}

/** Writes the HTML page where the user chooses; the path written, or null. */
export async function exportHtml(inputs: ExportInputs, feedback?: ExportFeedback): Promise<string | null> {
  const signal = feedback?.signal;
  try {
    feedback?.busy(true);
    const pictures = collectDiagramPictures(inputs.editor);
    // Conversion in the export worker (half the work), then sanitising a chunk at a time here.
    // The text goes to the worker, which prepares and converts it; the page keeps no copy.
    const job = await runExportJob(
      { kind: 'html', markdown: takeMarkdown(inputs), library: inputs.library, pictures },
      { signal },
    );
    if (job.kind !== 'html') throw new Error('the export worker answered with another kind of result');
    feedback?.progress?.(0.5);
    const { chunks } = job;
    // The chunks are converted already: no Markdown is read again.
    const page = await buildHtmlPage('', pictures, inputs.vaultPath, readVaultBytes, {
      signal,
      convert: async () => chunks,
      progress: (done) => feedback?.progress?.(0.5 + 0.5 * done),
    });
    feedback?.busy(false);
    const path = await saveDialog({
      defaultPath: suggestedName(inputs.fileName, 'html'),
      filters: [{ name: 'HTML File', extensions: ['html'] }],
    });
    if (!path) return null;
    feedback?.busy(true);
    await invoke('write_file', { path, content: page });
    return path;
  } catch (err) {
    feedback?.busy(false);
    if (isCancelled(err)) return null;
    console.error('HTML export failed:', err);
    await message('Export to HTML failed. See console for details.', { kind: 'error' }).catch(() => null);
    return null;
  } finally {
    feedback?.busy(false);
  }
}
