// Start-up guard: without the editor library the page shows why and wires nothing.

export function vendorReady(vendor) {
  return Boolean(vendor && vendor.cm && typeof vendor.cm.EditorView === 'function');
}

const LINES = [
  'Tova 编辑器核心加载失败',
  'CodeMirror (vendor/codemirror) 未加载 —— 安装包不完整（app 与 vendor/codemirror 版本不匹配）。',
  '请重新下载安装包，或将此截图反馈给开发者。',
];

export function showStartupFatal(doc) {
  const box = doc.createElement('div');
  box.id = 'startup-fatal';
  Object.assign(box.style, {
    position: 'fixed',
    top: '0',
    right: '0',
    bottom: '0',
    left: '0',
    zIndex: '2147483647',
    display: 'flex',
    flexDirection: 'column',
    alignItems: 'center',
    justifyContent: 'center',
    boxSizing: 'border-box',
    padding: '32px',
    textAlign: 'center',
    background: '#fff5f5',
    color: '#9b1c1c',
    fontSize: '15px',
    lineHeight: '1.7',
  });
  LINES.forEach((text, i) => {
    const line = doc.createElement(i === 0 ? 'strong' : 'div');
    line.textContent = text;
    box.appendChild(line);
  });
  doc.body.appendChild(box);
  return box;
}
