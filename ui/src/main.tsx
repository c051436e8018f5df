import './styles/index.css';
import './citations/libraryHooks';
import { reportReady } from './bridge';
import { startPage } from './shell/pageStart';

const container = document.getElementById('root');
if (container) {
  startPage(container);
  requestAnimationFrame(() => {
    reportReady().catch((err: unknown) => console.error('Failed to report ready:', err));
  });
}
