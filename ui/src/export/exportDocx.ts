// "Export as DOCX": the prepared Markdown converted to a Word document, formulas as equations,
// diagrams as PNG pictures, vault images scaled to the page (SVG and WebP drawn as PNG first),
// coloured text as coloured runs. Only links a person may follow stay links.
import { message, saveDialog, writeFileBytesJson } from '../bridge';
import { diagramToBitmap, diagramToPng, type PngPicture } from './diagramToPng';
import { drawDiagrams, nameDiagrams, type NamedDiagrams } from './diagramPngs';
import { measureInPage, pictureFor, rasteriseInPage, type PictureSources } from './docxImages';
import { loadDistinct } from './docxConvert';
import { runExportJob } from './exportJob';
import { readVaultBytes } from './exportHtml';
import { collectDiagramPictures, suggestedName, takeMarkdown, type DiagramPictures, type ExportFeedback, type ExportInputs } from './prepare';
import { isCancelled, slicer, throwIfCancelled } from './slices';

export {
  colorSpanExtensions,
  decodeTextReferences,
  disarmLinks,
  loadPictures,
  markdownToDocx,
  showAsEditor,
} from './docxConvert';

/**
 * Each distinct diagram as a PNG, named in order; from its key to that name. Failed ones stay
 * code. The export itself draws on the page and encodes in its worker; this does both here.
 */
export async function rasteriseDiagrams(
  pictures: DiagramPictures,
  toPng: (svg: string) => Promise<PngPicture | null> = diagramToPng,
): Promise<NamedDiagrams> {
  const drawings = await drawDiagrams(pictures, async (svg) => {
    const png = await toPng(svg);
    return png && { image: png.data, width: png.width, height: png.height };
  });
  return nameDiagrams(drawings, async (data) => data);
}

/** The bytes as the text of a JSON array of numbers, written a slice at a time. */
export async function bytesAsJsonArray(bytes: Uint8Array, signal?: AbortSignal): Promise<string> {
  const slice = slicer(signal);
  const parts: string[] = [];
  const step = 64 * 1024;
  for (let i = 0; i < bytes.length; i += step) {
    await slice.next();
    parts.push(Array.prototype.join.call(bytes.subarray(i, i + step), ','));
  }
  return `[${parts.join(',')}]`;
}

/**
 * Writes the Word document where the user chooses; the path written, or null. The conversion
 * runs in the export worker; pictures are loaded here, where images can be decoded.
 */
export async function exportDocx(inputs: ExportInputs, feedback?: ExportFeedback): Promise<string | null> {
  const signal = feedback?.signal;
  try {
    feedback?.busy(true);
    // The diagrams are drawn here, one per turn of the event loop, while the worker reads the
    // note; the worker encodes their PNGs.
    const drawing = drawDiagrams(collectDiagramPictures(inputs.editor), diagramToBitmap, signal);
    // A cancelled or failed export may never ask for them: that is no error of its own.
    drawing.catch(() => null);
    const sources: PictureSources = {
      diagrams: new Map(),
      vaultPath: inputs.vaultPath,
      readBytes: readVaultBytes,
      measure: measureInPage,
      toPng: rasteriseInPage,
    };
    const loadAll = async (hrefs: string[]) => {
      return loadDistinct(hrefs, async (href) => {
        throwIfCancelled(signal);
        return pictureFor(href, sources);
      });
    };
    const result = await runExportJob(
      // The text goes to the worker, which prepares it; the page keeps no copy.
      { kind: 'docx', markdown: takeMarkdown(inputs), library: inputs.library },
      { signal, pictures: loadAll, drawings: () => drawing, progress: (done) => feedback?.progress?.(0.05 + 0.9 * done) },
    );
    if (result.kind !== 'docx') throw new Error('the export worker answered with another kind of result');
    const data = await bytesAsJsonArray(result.bytes, signal);
    feedback?.progress?.(1);
    feedback?.busy(false);
    const path = await saveDialog({
      defaultPath: suggestedName(inputs.fileName, 'docx'),
      filters: [{ name: 'Word Document', extensions: ['docx'] }],
    });
    if (!path) return null;
    feedback?.busy(true);
    await writeFileBytesJson(path, data);
    return path;
  } catch (err) {
    feedback?.busy(false);
    if (isCancelled(err)) return null;
    console.error('DOCX export failed:', err);
    await message('Export to DOCX failed. See console for details.', { kind: 'error' }).catch(() => null);
    return null;
  } finally {
    feedback?.busy(false);
  }
}
