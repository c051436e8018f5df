export function App() {
  return <div className="app-loading">Loading…</div>;
}
