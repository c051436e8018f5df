// The heavy half of the HTML and Word exports: from prepared Markdown to unsanitised HTML chunks,
// or to the bytes of a Word document. Uses no DOM, so it runs in the export worker, away from
// the window's thread; where no worker can start it runs on the page as it is.
import { convertMarkdownChunks } from './htmlConvert';
import type { DocxPicture } from './docxImages';
import { convertToDocx } from './docxConvert';
import type { NamedDiagrams } from './diagramPngs';
import type { BibEntry } from '../citations/bibEntry';
import { preparedMarkdown, type DiagramPictures } from './prepare';

/** A job carries the note's Markdown as the editor wrote it; the job prepares it. */
export interface HtmlJob {
  kind: 'html';
  markdown: string;
  library: readonly BibEntry[];
  pictures: DiagramPictures;
}

export interface DocxJob {
  kind: 'docx';
  markdown: string;
  library: readonly BibEntry[];
}

export type ExportJob = HtmlJob | DocxJob;

/** What a job asks of the page while it runs, and tells it. */
export interface JobHost {
  /** The pictures of these distinct image addresses (those without one left out). */
  pictures(hrefs: string[]): Promise<Map<string, DocxPicture>>;
  /** The Word export's diagrams as named PNG pictures (drawn by the page, encoded where the job runs). */
  diagrams(): Promise<NamedDiagrams>;
  /** The share of the job done, from 0 to 1. */
  progress(done: number): void;
}

export interface HtmlResult {
  kind: 'html';
  chunks: string[];
}

export interface DocxResult {
  kind: 'docx';
  bytes: Uint8Array;
}

export type JobResult = HtmlResult | DocxResult;

/** Loads the converters ahead of a job, so that it starts at once. */
export async function warmUp(): Promise<void> {
  await Promise.all([
    import('marked'),
    import('markdown-docx'),
    import('docx'),
    import('fflate'),
    import('katex'),
    import('./htmlMath'),
    import('./linkDefinitions'),
  ]);
}

export async function runJob(job: ExportJob, host: JobHost): Promise<JobResult> {
  const markdown = preparedMarkdown(job.markdown, job.library);
  if (job.kind === 'html') return { kind: 'html', chunks: await convertMarkdownChunks(markdown, job.pictures) };
  // Filled in once the diagrams are encoded: the converter names a diagram's picture only when
  // it renders, after the pictures are loaded.
  const diagramNames = new Map<string, string>();
  const load = async (hrefs: string[]) => {
    host.progress(0.1);
    const { names, diagrams } = await host.diagrams();
    const pictures = await host.pictures(hrefs.filter((href) => !diagrams.has(href)));
    for (const [key, name] of names) diagramNames.set(key, name);
    for (const [name, png] of diagrams) pictures.set(name, { type: 'png', ...png });
    host.progress(0.2);
    return pictures;
  };
  const bytes = await convertToDocx(markdown, load, diagramNames, (done) => host.progress(0.2 + 0.6 * done));
  return { kind: 'docx', bytes };
}
