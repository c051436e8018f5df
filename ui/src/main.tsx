import './styles/index.css';
import { reportReady } from './bridge';
import { registerFeatures } from './features';
import { startPage } from './shell/pageStart';

registerFeatures();

const container = document.getElementById('root');
if (container) {
  startPage(container);
  requestAnimationFrame(() => {
    reportReady().catch((err: unknown) => console.error('Failed to report ready:', err));
  });
}
