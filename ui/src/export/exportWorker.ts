// The export worker: runs one export job off the window's thread and answers with its result.
// Pictures are loaded by the page (reading files and decoding images needs it) when the job asks.
import type { DocxPicture } from './docxImages';
import { encodeBitmap, nameDiagrams, type DiagramDrawings, type NamedDiagrams } from './diagramPngs';
import { runJob, warmUp, type ExportJob } from './jobs';

/** Messages from the worker to the page. */
export type WorkerMessage =
  | { type: 'started' }
  | { type: 'pictures'; hrefs: string[] }
  | { type: 'diagrams' }
  | { type: 'progress'; done: number }
  | { type: 'done'; result: import('./jobs').JobResult }
  | { type: 'failed'; error: string };

/** Messages from the page to the worker. */
export type PageMessage =
  | { type: 'warm' }
  | { type: 'job'; job: ExportJob }
  | { type: 'pictures'; pictures: Map<string, DocxPicture> }
  | { type: 'diagrams'; drawings: DiagramDrawings<ImageBitmap> };

const scope = self as unknown as {
  postMessage(message: WorkerMessage, transfer?: Transferable[]): void;
  onmessage: ((event: MessageEvent<PageMessage>) => void) | null;
};

let answerPictures: ((pictures: Map<string, DocxPicture>) => void) | null = null;
let answerDiagrams: ((drawings: DiagramDrawings<ImageBitmap>) => void) | null = null;

scope.onmessage = (event) => {
  const message = event.data;
  if (message.type === 'pictures') {
    answerPictures?.(message.pictures);
    answerPictures = null;
    return;
  }
  if (message.type === 'diagrams') {
    answerDiagrams?.(message.drawings);
    answerDiagrams = null;
    return;
  }
  if (message.type === 'warm') {
    warmUp().catch((err: unknown) => console.warn('[export] The converters did not load ahead:', err));
    return;
  }
  scope.postMessage({ type: 'started' });
  runJob(message.job, {
    pictures: (hrefs) =>
      new Promise((resolve) => {
        answerPictures = resolve;
        scope.postMessage({ type: 'pictures', hrefs });
      }),
    // The page draws the diagrams; their PNGs are encoded here, away from the window's thread.
    diagrams: () =>
      new Promise<DiagramDrawings<ImageBitmap>>((resolve) => {
        answerDiagrams = resolve;
        scope.postMessage({ type: 'diagrams' });
      }).then((drawings): Promise<NamedDiagrams> => nameDiagrams(drawings, encodeBitmap)),
    progress: (done) => scope.postMessage({ type: 'progress', done }),
  }).then(
    (result) => scope.postMessage({ type: 'done', result }, result.kind === 'docx' ? [result.bytes.buffer as ArrayBuffer] : []),
    (err: unknown) => scope.postMessage({ type: 'failed', error: err instanceof Error ? `${err.message}\n${err.stack ?? ''}` : String(err) }),
  );
};
