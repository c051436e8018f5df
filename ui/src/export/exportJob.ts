// Runs an export job in a worker of its own, so the window keeps drawing and taking keys while
// a big note converts; the worker ends with the job and takes its copies of the note with it.
// Cancelling ends the worker at once. Where no worker can start, the job runs on the page.
// A spare worker, its converters loaded, is started when the export menu opens and after each
// job, so that the next export starts warm; unused, it ends after a short while.
import type { DocxPicture } from './docxImages';
import { nameDiagrams, type DiagramDrawings } from './diagramPngs';
import { encodeOnPage } from './diagramToPng';
import type { PageMessage, WorkerMessage } from './exportWorker';
import { runJob, type ExportJob, type JobHost, type JobResult } from './jobs';
import { ExportCancelled, throwIfCancelled } from './slices';

export interface JobOptions {
  signal?: AbortSignal;
  progress?: (done: number) => void;
  /** Loads the pictures of distinct image addresses for the Word export. */
  pictures?: (hrefs: string[]) => Promise<Map<string, DocxPicture>>;
  /** The Word export's diagrams drawn on the page, in order; their PNGs are encoded where the job runs. */
  drawings?: () => Promise<DiagramDrawings<ImageBitmap>>;
}

/** Starts the worker; null where this page cannot run one. */
function startWorker(): Worker | null {
  if (typeof Worker === 'undefined') return null;
  try {
    return new Worker(new URL('./exportWorker.ts', import.meta.url), { type: 'module', name: 'export' });
  } catch (err) {
    console.warn('[export] No worker, converting on the page:', err);
    return null;
  }
}

/** How long a spare worker waits for a job before it ends. */
export const SPARE_WORKER_MS = 30_000;

let spare: { worker: Worker; timer: ReturnType<typeof setTimeout> } | null = null;

/** Starts a spare worker with its converters loaded, unless one waits already. */
export function warmExportWorker(): void {
  if (spare) {
    clearTimeout(spare.timer);
    spare.timer = setTimeout(endSpare, SPARE_WORKER_MS);
    return;
  }
  const worker = startWorker();
  if (!worker) return;
  // A spare that cannot load its script is simply dropped: the job then starts its own.
  worker.onerror = (event) => {
    event.preventDefault();
    if (spare?.worker === worker) endSpare();
  };
  worker.postMessage({ type: 'warm' } satisfies PageMessage);
  spare = { worker, timer: setTimeout(endSpare, SPARE_WORKER_MS) };
}

function endSpare(): void {
  if (!spare) return;
  clearTimeout(spare.timer);
  spare.worker.terminate();
  spare = null;
}

/** The spare worker if one waits, else a new one; null where this page cannot run one. */
function takeWorker(): Worker | null {
  if (!spare) return startWorker();
  const { worker, timer } = spare;
  clearTimeout(timer);
  spare = null;
  worker.onerror = null;
  return worker;
}

export async function runExportJob(job: ExportJob, options: JobOptions = {}): Promise<JobResult> {
  throwIfCancelled(options.signal);
  const host: JobHost = {
    pictures: options.pictures ?? (async () => new Map()),
    diagrams: async () => nameDiagrams(options.drawings ? await options.drawings() : [], encodeOnPage),
    progress: (done) => options.progress?.(done),
  };
  const worker = takeWorker();
  if (!worker) return runJob(job, host);
  // The job (a big note's text) is kept only until the worker has its copy: in case its script
  // fails to load and the job runs here instead.
  let pending: ExportJob | null = job;
  worker.postMessage({ type: 'job', job } satisfies PageMessage);
  return new Promise<JobResult>((resolve, reject) => {
    let settled = false;
    const finish = (fn: () => void) => {
      if (settled) return;
      settled = true;
      worker.terminate();
      options.signal?.removeEventListener('abort', cancel);
      warmExportWorker();
      fn();
    };
    const cancel = () => finish(() => reject(new ExportCancelled()));
    options.signal?.addEventListener('abort', cancel);
    worker.onmessage = (event: MessageEvent<WorkerMessage>) => {
      const message = event.data;
      if (message.type === 'started') pending = null;
      else if (message.type === 'progress') host.progress(message.done);
      else if (message.type === 'done') finish(() => resolve(message.result));
      else if (message.type === 'failed') finish(() => reject(new Error(message.error)));
      else if (message.type === 'diagrams') {
        (options.drawings ?? (async () => []))().then(
          (drawings) => {
            const bitmaps = drawings.flatMap(({ drawn }) => (drawn ? [drawn.image] : []));
            if (!settled) worker.postMessage({ type: 'diagrams', drawings } satisfies PageMessage, bitmaps);
            else for (const bitmap of bitmaps) bitmap.close();
          },
          (err: unknown) => finish(() => reject(err)),
        );
      } else if (message.type === 'pictures') {
        host.pictures(message.hrefs).then(
          (pictures) => {
            if (!settled) worker.postMessage({ type: 'pictures', pictures } satisfies PageMessage);
          },
          (err: unknown) => finish(() => reject(err)),
        );
      }
    };
    worker.onerror = (event) => {
      // The worker's script could not load or failed outside the job: convert on the page.
      event.preventDefault();
      if (settled) return;
      settled = true;
      worker.terminate();
      options.signal?.removeEventListener('abort', cancel);
      if (!pending) {
        reject(new Error(`the export worker failed: ${event.message}`));
        return;
      }
      console.warn('[export] The export worker failed, converting on the page:', event.message);
      runJob(pending, host).then(resolve, reject);
    };
  });
}
